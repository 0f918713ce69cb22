// The recordings under a record directory, read back for browsing: the
// facts a recording's path holds (see RecordPaths.h for the tree), an index
// of panes, days, hours and files, the length an AVI file's header states,
// and the file that follows another in its pane.
//
// Read only. Nothing here creates, writes, renames, deletes or locks a file
// for writing. Whether the recorder is still writing a file is asked with
// FileIsBeingWritten (avxxx.h), which never blocks and never holds the
// recorder's exclusive lock. The tree may change while it is read (the
// recorder adds files, the disk space manager removes hours): what vanishes
// between listing and reading is left out and named in the result.
//
// Every call blocks on the disk for as long as it reads and keeps no state
// between calls: any thread may scan, and two scans may run at once.
//
// Two instances recording into the same record directory share the pane
// directories; the path does not tell which instance wrote a file. A name
// that was taken (the other instance's, or the hour the clock repeats)
// makes the recorder add "-n" before ".avi": that is the file's copy
// number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/RecordPaths.h"

enum class RecordingKind {
  kNone,   // not a recording
  kVideo,  // mm_ss.avi
  kAlarm,  // MD_mm_ss.avi, a motion alarm clip
  kSlide,  // mm_ss.jpg
};

// What a recording's path says.
struct RecordingName {
  RecordingKind kind = RecordingKind::kNone;
  int slot = -1;          // from the pane directory VIEWERnn
  LocalTime start;        // day and hour from the directories, minute and second from the name
  int copy = 0;           // the "-n" of a name that was taken; 0 for none
  std::string paneDir;    // the path up to and including VIEWERnn

  bool IsRecording() const { return kind != RecordingKind::kNone; }
  bool IsVideo() const { return kind == RecordingKind::kVideo || kind == RecordingKind::kAlarm; }
};

// Reads the facts back from ".../VIEWERnn/YYYY_MM_DD/hh/<name>" ('/' or
// '\\' between the parts). Only names the recorder writes count: a real
// date, hours 00..23, minutes and seconds 00..59, exactly two digits each,
// lower-case extensions, "-n" (1..avxxx::kMaxNameSuffix, no leading zero)
// on video files only. Anything else (the disk space manager's "capacity"
// file, a repair's temporary file, foreign files) gives kind kNone. Never
// throws.
RecordingName ParseRecordingPath(const std::string& path);

// Whether |a| comes before |b| in a pane's time order: start time, then copy
// number, then kind (video, alarm, slide). In the hour the clock repeats
// when daylight saving ends the two passes' files are ordered by name, as
// nothing else tells them apart.
bool RecordedBefore(const RecordingName& a, const RecordingName& b);

enum class AviLengthStatus {
  kNotRead,       // not asked for (a slide, a scan without lengths)
  kKnown,
  kNotAvi,        // no "RIFF" ... "AVI " at the start
  kDamaged,       // header missing, cut short or inconsistent; or the file is shorter than it says
  kNotFinal,      // the header's sizes or frame count are still the placeholders of an open file
  kBeingWritten,  // a recorder holds the file; its header is not final, so it is not read
};

struct AviLength {
  AviLengthStatus status = AviLengthStatus::kNotRead;
  std::uint32_t totalFrames = 0;     // 'avih', or the extended header's 'dmlh' past 1 GiB
  std::uint32_t microsPerFrame = 0;  // 'avih'
  bool Known() const { return status == AviLengthStatus::kKnown; }
  // Length in microseconds; 0 unless known.
  std::uint64_t Microseconds() const {
    return Known() ? static_cast<std::uint64_t>(totalFrames) * microsPerFrame : 0;
  }
};

// Reads up to |size| bytes at |offset| into |out|; returns how many it read
// (fewer only at the end of the data or on a failure).
using AviReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

// The length the header of an AVI of |fileSize| bytes states, read through
// |read| in small bounded pieces that never reach past |fileSize|. No size
// field is trusted: a chunk that runs past its list or the file counts as
// damage, and a fixed number of chunks is looked at. A header whose RIFF
// size or frame count is still the placeholder is kNotFinal, and so is a
// file that continues in an 'AVIX' part while its extended header is not
// written yet (the main header then counts the first part only).
AviLength ReadAviLength(const AviReadAt& read, std::uint64_t fileSize);
// The same from a file (opened read-only, symbolic links not followed).
// |vanished| is set when the file is not there. Read failures are logged
// and give kDamaged.
AviLength ReadAviFileLength(const std::string& path, bool* vanished = nullptr);

struct RecordingFile {
  std::string path;
  RecordingName name;
  std::uint64_t size = 0;     // bytes when the scan looked
  bool beingWritten = false;  // a recorder holds its lock on it (video files only)
  AviLength length;           // video files; kNotRead for slides
};

struct RecordingHour {
  int hour = 0;
  std::string dir;
  std::vector<RecordingFile> files;  // in RecordedBefore order
};

struct RecordingDay {
  int year = 0;
  int month = 0;
  int day = 0;
  std::string dir;
  std::vector<RecordingHour> hours;  // ascending
};

struct RecordingPane {
  int slot = 0;
  std::string dir;
  std::vector<RecordingDay> days;  // ascending
};

struct RecordingIndex {
  std::string recordDir;
  bool listed = false;               // the record directory itself could be listed
  std::vector<RecordingPane> panes;  // by slot; only directories holding recordings
  // Files and directories that were listed but gone when they were read
  // (the disk space manager removes old hours while a scan runs).
  std::vector<std::string> vanished;
  // Directories and files that could not be read for another reason (logged).
  std::vector<std::string> unreadable;

  const RecordingFile* Find(const std::string& path) const;
  // The file that follows |path| in its pane for continuous playback, across
  // hour and day directories: the next video file (normal or alarm) after a
  // video file, the next slide after a slide. The file itself need not be in
  // the index any more (removed since the scan): its name places it. Null
  // when nothing follows or |path| is no recording.
  const RecordingFile* Next(const std::string& path) const;
};

struct RecordingScanOptions {
  // Read each AVI file's header for its length (a few small reads per file).
  bool readLengths = true;
  // Called with each directory below the record directory right after it
  // was listed and before its entries are read (tests change the tree here).
  std::function<void(const std::string& dir)> afterListing;
};

// Scans |recordDir| (pane directories VIEWERnn directly inside it, then
// days, hours and files). Entries that are no part of the tree and symbolic
// links below the record directory are passed over. Never throws.
RecordingIndex ScanRecordings(const std::string& recordDir, const RecordingScanOptions& options = {});
