// The recordings index: names read back, the AVI header's length on
// hand-made layouts and on a file the recorder wrote, the scan of a
// temporary tree (with files vanishing and a file the recorder still
// holds) and the next file of a pane.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/RecordPaths.h"
#include "base/RecordingIndex.h"
#include "base/avxxx.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Status = AviLengthStatus;

// Owns a fresh directory from mkdtemp and removes it with all its contents on destruction. If
// mkdtemp fails, path_ stays empty and nothing is removed.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "recording-index-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& path() const { return path_; }
  // Writes |bytes| at |relative|, creating its directories.
  std::string Put(const std::string& relative, const Bytes& bytes) const {
    // Writes through std::ofstream, so an existing file at the same place is replaced.
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

 private:
  std::string path_;
};

// ---- hand-made AVI headers ----------------------------------------------------

void Tag(Bytes* b, const char* t) { b->insert(b->end(), t, t + 4); }
// Appends |v| little-endian, the byte order of RIFF sizes and header fields.
void U32(Bytes* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put32(Bytes* b, std::size_t at, std::uint32_t v) {
  // Overwrites four bytes already in |b| at |at|; the caller must have reserved them.
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Opens a chunk; CloseChunk fills in its size and pads it to an even length.
std::size_t OpenChunk(Bytes* b, const char* id, const char* listType = nullptr) {
  Tag(b, id);
  // |at| is the offset of the size field, which is written as 0 here and filled in later by
  // CloseChunk.
  const std::size_t at = b->size();
  U32(b, 0);
  if (listType != nullptr) Tag(b, listType);
  return at;
}
void CloseChunk(Bytes* b, std::size_t at) {
  // The size counts everything after the 4-byte size field, including a list type. Example: a
  // frame chunk with 5 data bytes gets size 5; the pad byte is added after the size is written, so
  // it is not counted.
  Put32(b, at, static_cast<std::uint32_t>(b->size() - at - 4));
  if (b->size() % 2 != 0) b->push_back(0);
}

// kJunk puts the extended header inside a JUNK chunk, a placeholder a reader should skip, while
// kList writes it as a real LIST 'odml'.
enum class Odml { kNone, kJunk, kList };

struct AviSpec {
  // The defaults describe a finished one-part file: 25 frames of 40000 µs each, one second in all.
  bool riffFinal = true;
  std::uint32_t microsPerFrame = 40000;
  std::uint32_t totalFrames = 25;
  std::uint32_t avihSize = 56;
  // This lets the size field disagree with the bytes actually written, which the "runs past its
  // list" row needs.
  std::uint32_t avihSizeField = 0;  // when set, written instead of the true size
  bool hdrl = true;
  Odml odml = Odml::kNone;
  std::uint32_t odmlFrames = 0;
  bool avix = false;      // a second part 'RIFF' 'AVIX' follows
  bool trailing = false;  // bytes that are no RIFF after the file
};

// Laid out as the recorder's muxer does: 'hdrl' (main header, a stream
// list, the extended header or its placeholder), 'movi' with three frames,
// 'idx1'.
Bytes MakeAvi(const AviSpec& s) {
  Bytes b;
  const std::size_t riff = OpenChunk(&b, "RIFF", "AVI ");
  if (s.hdrl) {
    const std::size_t hdrl = OpenChunk(&b, "LIST", "hdrl");
    Tag(&b, "avih");
    // The size field is written before the body, so a changed avihSizeField shifts nothing that
    // follows.
    U32(&b, s.avihSizeField != 0 ? s.avihSizeField : s.avihSize);
    const std::size_t avih = b.size();
    b.resize(b.size() + s.avihSize, 0);
    // The time per frame sits at offset 0 of the main header and the frame count at offset 16.
    // Each write is skipped when the header is too short to hold it.
    if (s.avihSize >= 4) Put32(&b, avih, s.microsPerFrame);
    if (s.avihSize >= 20) Put32(&b, avih + 16, s.totalFrames);
    const std::size_t strl = OpenChunk(&b, "LIST", "strl");
    const std::size_t strh = OpenChunk(&b, "strh");
    Tag(&b, "vids");
    // The 'vids' tag plus 52 zero bytes give a 56-byte stream header body.
    b.resize(b.size() + 52, 0);
    CloseChunk(&b, strh);
    CloseChunk(&b, strl);
    if (s.odml != Odml::kNone) {
      // Both forms carry the same 'odml' type and dmlh chunk, so the rows differ only in the outer
      // chunk id.
      const std::size_t odml = s.odml == Odml::kList ? OpenChunk(&b, "LIST", "odml") : OpenChunk(&b, "JUNK", "odml");
      const std::size_t dmlh = OpenChunk(&b, "dmlh");
      // The dmlh body starts with the frame count of all parts and is 248 bytes in all.
      U32(&b, s.odmlFrames);
      b.resize(b.size() + 244, 0);
      CloseChunk(&b, dmlh);
      CloseChunk(&b, odml);
    }
    CloseChunk(&b, hdrl);
  }
  const std::size_t movi = OpenChunk(&b, "LIST", "movi");
  for (int i = 0; i < 3; ++i) {
    const std::size_t frame = OpenChunk(&b, "00dc");
    // Each frame holds five bytes, an odd length, so every frame chunk also exercises the padding
    // in CloseChunk.
    b.insert(b.end(), {0xFF, 0xD8, 0xFF, 0xD9, 0x00});
    CloseChunk(&b, frame);
  }
  CloseChunk(&b, movi);
  const std::size_t idx1 = OpenChunk(&b, "idx1");
  b.resize(b.size() + 48, 0);
  CloseChunk(&b, idx1);
  CloseChunk(&b, riff);
  // Applied after the RIFF chunk is closed, so this overwrites the true size at offset 4 with all
  // ones.
  if (!s.riffFinal) Put32(&b, 4, 0xFFFFFFFFu);
  if (s.avix) {
    // A second RIFF part of form AVIX holding only an empty movi list.
    const std::size_t part = OpenChunk(&b, "RIFF", "AVIX");
    const std::size_t more = OpenChunk(&b, "LIST", "movi");
    CloseChunk(&b, more);
    CloseChunk(&b, part);
  }
  // 16 bytes that do not start a RIFF chunk are appended after the whole file.
  if (s.trailing) b.insert(b.end(), 16, 0x55);
  return b;
}

AviLength LengthOf(const Bytes& bytes) {
  // The reader callback copies up to |size| bytes from |offset| and returns how many it copied,
  // short near the end and 0 at or past it. The total size is passed alongside, so the reader can
  // never be asked beyond the buffer.
  return ReadAviLength(
      [&](std::uint64_t offset, std::uint8_t* out, std::size_t size) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, n);
        return n;
      },
      bytes.size());
}

TEST(RecordingIndex, AviHeaderLengthAsTable) {
  struct Case {
    const char* name;
    AviSpec spec;
    Status status;
    std::uint32_t frames;
  };
  // Builds a spec from the defaults with one change applied, so each row states only how it
  // differs from a finished file.
  const auto with = [](const std::function<void(AviSpec*)>& change) {
    AviSpec s;
    change(&s);
    return s;
  };
  // Only the known rows carry frame counts. Every other row expects a length of 0, including the
  // cases where a second part follows and nothing but a real extended header gives the count.
  const Case cases[] = {
      {"finished", {}, Status::kKnown, 25},
      {"RIFF size still the placeholder", with([](AviSpec* s) { s->riffFinal = false; }), Status::kNotFinal, 0},
      {"frame count still 0", with([](AviSpec* s) { s->totalFrames = 0; }), Status::kNotFinal, 0},
      {"no time per frame", with([](AviSpec* s) { s->microsPerFrame = 0; }), Status::kDamaged, 0},
      {"main header too short", with([](AviSpec* s) { s->avihSize = 40; }), Status::kDamaged, 0},
      {"main header runs past its list", with([](AviSpec* s) { s->avihSizeField = 0x7FFFFFF0; }), Status::kDamaged, 0},
      {"no header list", with([](AviSpec* s) { s->hdrl = false; }), Status::kDamaged, 0},
      {"extended header placeholder, one part", with([](AviSpec* s) { s->odml = Odml::kJunk; }), Status::kKnown, 25},
      {"extended header placeholder, a second part follows",
       with([](AviSpec* s) { s->odml = Odml::kJunk; s->avix = true; }), Status::kNotFinal, 0},
      {"no extended header, a second part follows", with([](AviSpec* s) { s->avix = true; }), Status::kNotFinal, 0},
      {"extended header counts every part",
       with([](AviSpec* s) { s->odml = Odml::kList; s->odmlFrames = 90000; s->avix = true; }), Status::kKnown, 90000},
      {"extended header without a count",
       with([](AviSpec* s) { s->odml = Odml::kList; s->odmlFrames = 0; s->avix = true; }), Status::kNotFinal, 0},
      {"bytes after the file that are no part", with([](AviSpec* s) { s->trailing = true; }), Status::kKnown, 25},
  };
  for (const Case& c : cases) {
    const AviLength got = LengthOf(MakeAvi(c.spec));
    EXPECT_EQ(got.status, c.status) << c.name;
    if (c.status == Status::kKnown) {
      EXPECT_EQ(got.totalFrames, c.frames) << c.name;
      // The product is taken in 64 bits. Example: the 90000-frame row expects 90000 × 40000 =
      // 3,600,000,000 µs.
      EXPECT_EQ(got.Microseconds(), std::uint64_t{c.frames} * 40000) << c.name;
    } else {
      EXPECT_EQ(got.Microseconds(), 0u) << c.name;
    }
  }

  Bytes wave = MakeAvi({});
  // The form type at offset 8 is replaced, so the file is a RIFF that is not an AVI.
  std::memcpy(wave.data() + 8, "WAVE", 4);
  EXPECT_EQ(LengthOf(wave).status, Status::kNotAvi);
  Bytes rifx = MakeAvi({});
  // The big-endian RIFX signature at offset 0 is also not accepted as AVI.
  std::memcpy(rifx.data(), "RIFX", 4);
  EXPECT_EQ(LengthOf(rifx).status, Status::kNotAvi);
}

// A file cut anywhere (a copy broken off, a disk that filled) is never read
// as having its full length, and never read past its end.
TEST(RecordingIndex, CutFileIsDamaged) {
  const Bytes whole = MakeAvi({});
  ASSERT_TRUE(LengthOf(whole).Known());
  // Every proper prefix is tried, from the empty one to the file minus its last byte, and each
  // must read as damaged rather than as known or not final.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(LengthOf(part).status, Status::kDamaged) << "cut at " << cut;
  }
}

// ---- names -----------------------------------------------------------------------

TEST(RecordingIndex, NamesReadBackAsTable) {
  struct Case {
    std::string path;
    RecordingKind kind;
    int slot;
    LocalTime start;
    int copy;
    std::string paneDir;
  };
  // The name fields are year, month, day, hour, minute and second, as in the 2009_10_21/13/56_56
  // rows.
  const LocalTime at{2009, 10, 21, 13, 56, 56};
  const RecordingKind none = RecordingKind::kNone;
  // The rows show the rules: two or more slot digits without an extra leading zero, a copy suffix
  // from 1 to 999 with no leading zero, valid calendar dates (2024-02-29 accepted, 2009-02-29 and
  // 1900-02-29 not), lowercase .avi only, an MD_ prefix only on .avi files, and exactly the
  // pane/day/hour/file depth.
  const Case cases[] = {
      {"/rec/VIEWER03/2009_10_21/13/56_56.avi", RecordingKind::kVideo, 3, at, 0, "/rec/VIEWER03"},
      {"/rec/VIEWER03/2009_10_21/13/MD_56_56.avi", RecordingKind::kAlarm, 3, at, 0, "/rec/VIEWER03"},
      {"/rec/VIEWER03/2009_10_21/13/56_56.jpg", RecordingKind::kSlide, 3, at, 0, "/rec/VIEWER03"},
      {"/rec/VIEWER03/2009_10_21/13/56_56-2.avi", RecordingKind::kVideo, 3, at, 2, "/rec/VIEWER03"},
      {"/rec/VIEWER03/2009_10_21/13/MD_56_56-999.avi", RecordingKind::kAlarm, 3, at, 999, "/rec/VIEWER03"},
      {"VIEWER00/2024_02_29/00/00_00.avi", RecordingKind::kVideo, 0, {2024, 2, 29, 0, 0, 0}, 0, "VIEWER00"},
      {"/r/VIEWER15/2000_12_31/23/59_59.jpg", RecordingKind::kSlide, 15, {2000, 12, 31, 23, 59, 59}, 0, "/r/VIEWER15"},
      {"/r/VIEWER100/2009_10_21/13/56_56.avi", RecordingKind::kVideo, 100, at, 0, "/r/VIEWER100"},
      // A record directory ending with a backslash gets no second separator.
      {"/r\\VIEWER03/2009_10_21/13/56_56.avi", RecordingKind::kVideo, 3, at, 0, "/r\\VIEWER03"},
      // Not recordings.
      {"/rec/VIEWER03/2009_10_21/13/capacity", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56.repair.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56.broken.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56.AVI", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/md_56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/MD_56_56.jpg", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56-1.jpg", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56-0.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56-01.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56-.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56-1000.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56_56.avi.part", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/6_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/60_00.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/00_60.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/56-56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/+6_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER3/2009_10_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER003/2009_10_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/viewer03/2009_10_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER-1/2009_10_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_13_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_02_29/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/1900_02_29/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009-10-21/13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/24/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/7/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/extra/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21//13/56_56.avi", none, -1, {}, 0, ""},
      {"/rec/VIEWER03/2009_10_21/13/", none, -1, {}, 0, ""},
      {"2009_10_21/13/56_56.avi", none, -1, {}, 0, ""},
      {"56_56.avi", none, -1, {}, 0, ""},
      {"", none, -1, {}, 0, ""},
  };
  for (const Case& c : cases) {
    const RecordingName got = ParseRecordingPath(c.path);
    EXPECT_EQ(got.kind, c.kind) << c.path;
    EXPECT_EQ(got.slot, c.slot) << c.path;
    // For names that are not recordings only the kind and slot -1 are checked; their other fields
    // are not pinned.
    if (c.kind == none) continue;
    EXPECT_EQ(got.start, c.start) << c.path;
    EXPECT_EQ(got.copy, c.copy) << c.path;
    EXPECT_EQ(got.paneDir, c.paneDir) << c.path;
  }
}

// Whatever the recorder names reads back as what it was named from.
TEST(RecordingIndex, EveryNameTheRecorderMakesReadsBack) {
  const LocalTime times[] = {{2009, 10, 21, 13, 56, 56}, {2024, 2, 29, 0, 0, 0}, {1999, 12, 31, 23, 59, 59}};
  // Slots 0, 9, 15, 99 and 100 cover one-digit, two-digit and three-digit numbers as PaneRecordDir
  // formats them.
  for (const int slot : {0, 9, 15, 99, 100}) {
    for (const LocalTime& t : times) {
      const std::string hour = HourDir(PaneRecordDir("/rec/", slot), t);
      struct Made {
        std::string path;
        RecordingKind kind;
        int copy;
      };
      // Each file naming helper's output must parse back to the same kind, slot, time, copy number
      // and pane directory, including the largest copy suffix the recorder uses.
      const Made made[] = {
          {AviFilePath(hour, false, t), RecordingKind::kVideo, 0},
          {AviFilePath(hour, true, t), RecordingKind::kAlarm, 0},
          {NumberedFilePath(AviFilePath(hour, false, t), 7), RecordingKind::kVideo, 7},
          {NumberedFilePath(AviFilePath(hour, true, t), avxxx::kMaxNameSuffix), RecordingKind::kAlarm,
           avxxx::kMaxNameSuffix},
          {SlideFilePath(hour, t), RecordingKind::kSlide, 0},
      };
      for (const Made& m : made) {
        const RecordingName got = ParseRecordingPath(m.path);
        EXPECT_EQ(got.kind, m.kind) << m.path;
        EXPECT_EQ(got.slot, slot) << m.path;
        EXPECT_EQ(got.start, t) << m.path;
        EXPECT_EQ(got.copy, m.copy) << m.path;
        EXPECT_EQ(got.paneDir, PaneRecordDir("/rec/", slot)) << m.path;
      }
    }
  }
}

// ---- the scan ---------------------------------------------------------------------

std::string KindName(RecordingKind k) {
  switch (k) {
    case RecordingKind::kVideo: return "video";
    case RecordingKind::kAlarm: return "alarm";
    case RecordingKind::kSlide: return "slide";
    case RecordingKind::kNone: break;
  }
  return "none";
}

std::string StatusName(Status s) {
  switch (s) {
    case Status::kNotRead: return "not read";
    case Status::kKnown: return "known";
    case Status::kNotAvi: return "not avi";
    case Status::kDamaged: return "damaged";
    case Status::kNotFinal: return "not final";
    case Status::kBeingWritten: return "being written";
  }
  return "?";
}

// "<path below the record directory> <kind> <length status>", in index order.
std::vector<std::string> Flatten(const RecordingIndex& index) {
  // Besides flattening, checks each file against where the index placed it: its slot matches its
  // pane, its start hour matches its hour, and its recorded size matches the size on disk.
  std::vector<std::string> out;
  for (const RecordingPane& pane : index.panes) {
    for (const RecordingDay& day : pane.days) {
      for (const RecordingHour& hour : day.hours) {
        for (const RecordingFile& f : hour.files) {
          EXPECT_EQ(f.name.slot, pane.slot) << f.path;
          EXPECT_EQ(f.name.start.hour, hour.hour) << f.path;
          EXPECT_EQ(f.size, fs::file_size(f.path)) << f.path;
          out.push_back(fs::relative(f.path, index.recordDir).string() + " " + KindName(f.name.kind) + " " +
                        StatusName(f.length.status));
        }
      }
    }
  }
  return out;
}

RecordingScanOptions WithoutLengths() {
  RecordingScanOptions o;
  o.readLengths = false;
  return o;
}

// Mixes valid recordings with entries the scan must pass over, such as a non-recording name, a
// .repair file, a day not in date form, a one-digit pane, a file standing where an hour would be,
// an empty hour, a pane without files and a symlinked pane.
TEST(RecordingIndex, ScanBuildsPanesDaysHoursInOrder) {
  TempTree tree;
  const Bytes finished = MakeAvi({});
  const Bytes open = MakeAvi({.riffFinal = false});
  // Only the first 40 bytes of a finished file, so the header is cut off and its length reads as
  // damaged.
  const Bytes cut(finished.begin(), finished.begin() + 40);
  const Bytes slide = {0xFF, 0xD8, 0xFF, 0xD9};
  tree.Put("VIEWER00/2009_10_21/13/MD_58_00.avi", finished);
  tree.Put("VIEWER00/2009_10_21/13/56_56-1.avi", cut);
  tree.Put("VIEWER00/2009_10_21/13/57_00.jpg", slide);
  tree.Put("VIEWER00/2009_10_21/13/56_56.avi", finished);
  tree.Put("VIEWER00/2009_10_21/13/capacity", {'1', '2'});
  tree.Put("VIEWER00/2009_10_21/13/56_56.repair.avi", finished);
  tree.Put("VIEWER00/2009_10_21/02/00_00.avi", open);
  const std::string text = "not a recording\n";
  tree.Put("VIEWER00/2009_10_20/23/59_00.avi", Bytes(text.begin(), text.end()));
  tree.Put("VIEWER00/2009_10_20/notes.txt", {'x'});
  tree.Put("VIEWER00/2009_10_20/14", {'x'});  // a file where an hour would be
  tree.Put("VIEWER00/old/13/00_00.avi", finished);
  tree.Put("VIEWER03/2009_10_21/00/00_00.avi", finished);
  tree.Put("VIEWER3/2009_10_21/00/00_00.avi", finished);
  fs::create_directories(fs::path(tree.path()) / "VIEWER00/2009_10_21/07");  // an empty hour
  fs::create_directories(fs::path(tree.path()) / "VIEWER05/2009_10_21");    // a pane without files
  // VIEWER01 is a symlink to VIEWER00; the expected result holds no VIEWER01 entry, so the link is
  // not followed as a pane.
  fs::create_directory_symlink(fs::path(tree.path()) / "VIEWER00", fs::path(tree.path()) / "VIEWER01");

  const RecordingIndex index = ScanRecordings(tree.path());
  EXPECT_TRUE(index.listed);
  // Within an hour the files are ordered by start time and then by copy number, whatever their
  // kind, so MD_58_00 comes after 57_00.jpg.
  const std::vector<std::string> expected = {
      "VIEWER00/2009_10_20/23/59_00.avi video not avi",
      "VIEWER00/2009_10_21/02/00_00.avi video not final",
      "VIEWER00/2009_10_21/13/56_56.avi video known",
      "VIEWER00/2009_10_21/13/56_56-1.avi video damaged",
      "VIEWER00/2009_10_21/13/57_00.jpg slide not read",
      "VIEWER00/2009_10_21/13/MD_58_00.avi alarm known",
      "VIEWER03/2009_10_21/00/00_00.avi video known",
  };
  EXPECT_EQ(Flatten(index), expected);
  EXPECT_TRUE(index.vanished.empty());
  EXPECT_TRUE(index.unreadable.empty());
  // Only two panes remain: VIEWER05, which has no files, and the symlinked VIEWER01 are not
  // listed.
  ASSERT_EQ(index.panes.size(), 2u);
  EXPECT_EQ(index.panes[0].dir, JoinPath(tree.path(), "VIEWER00"));
  const RecordingFile* alarm = index.Find(tree.path() + "/VIEWER00/2009_10_21/13/MD_58_00.avi");
  ASSERT_NE(alarm, nullptr);
  // 25 frames × 40000 µs = 1,000,000 µs.
  EXPECT_EQ(alarm->length.Microseconds(), 25u * 40000u);
  EXPECT_FALSE(alarm->beingWritten);

  const RecordingIndex quick = ScanRecordings(tree.path(), WithoutLengths());
  ASSERT_FALSE(quick.panes.empty());
  // Without reading lengths every file stays kNotRead; the first file in index order is the
  // 2009_10_20 one.
  EXPECT_EQ(quick.panes[0].days[0].hours[0].files[0].length.status, Status::kNotRead);

  // A missing record directory gives an index with listed false and no panes, not an error.
  const RecordingIndex missing = ScanRecordings(tree.path() + "/none");
  EXPECT_FALSE(missing.listed);
  EXPECT_TRUE(missing.panes.empty());
}

TEST(RecordingIndex, NextFileOfThePaneAsTable) {
  TempTree tree;
  // The files are empty because lengths are not read here; only their names and places matter.
  const char* files[] = {
      "VIEWER00/2009_10_21/23/50_00.avi",    "VIEWER00/2009_10_21/23/50_00.jpg",
      "VIEWER00/2009_10_21/23/MD_55_10.avi", "VIEWER00/2009_10_21/23/59_30.jpg",
      "VIEWER00/2009_10_22/00/00_00.avi",    "VIEWER00/2009_10_22/00/00_00-1.avi",
      "VIEWER00/2009_10_22/00/00_05.jpg",    "VIEWER00/2009_12_31/23/59_59.avi",
      "VIEWER00/2010_01_01/00/00_00.avi",    "VIEWER01/2009_10_21/23/52_00.avi",
  };
  for (const char* f : files) tree.Put(f, {});
  const RecordingIndex index = ScanRecordings(tree.path(), WithoutLengths());

  struct Case {
    const char* from;
    const char* next;  // empty: nothing follows
  };
  // The rows show that clips (video and alarm) lead only to clips and slides only to slides,
  // always in the same pane. A path no longer in the index still finds the next later file. An
  // unknown pane or a non-recording name gives null.
  const Case cases[] = {
      {"VIEWER00/2009_10_21/23/50_00.avi", "VIEWER00/2009_10_21/23/MD_55_10.avi"},  // past a slide, to a clip
      {"VIEWER00/2009_10_21/23/MD_55_10.avi", "VIEWER00/2009_10_22/00/00_00.avi"},  // next hour and day
      {"VIEWER00/2009_10_22/00/00_00.avi", "VIEWER00/2009_10_22/00/00_00-1.avi"},   // the taken name's copy
      {"VIEWER00/2009_10_22/00/00_00-1.avi", "VIEWER00/2009_12_31/23/59_59.avi"},   // over missing days
      {"VIEWER00/2009_12_31/23/59_59.avi", "VIEWER00/2010_01_01/00/00_00.avi"},     // next year
      {"VIEWER00/2010_01_01/00/00_00.avi", ""},
      {"VIEWER00/2009_10_21/23/50_00.jpg", "VIEWER00/2009_10_21/23/59_30.jpg"},     // slides follow slides
      {"VIEWER00/2009_10_21/23/59_30.jpg", "VIEWER00/2009_10_22/00/00_05.jpg"},
      {"VIEWER00/2009_10_22/00/00_05.jpg", ""},
      {"VIEWER01/2009_10_21/23/52_00.avi", ""},                                      // never another pane's
      {"VIEWER00/2009_10_21/23/53_00.avi", "VIEWER00/2009_10_21/23/MD_55_10.avi"},  // removed since the scan
      {"VIEWER02/2009_10_21/23/50_00.avi", ""},
      {"VIEWER00/2009_10_21/23/capacity", ""},
  };
  for (const Case& c : cases) {
    const RecordingFile* next = index.Next(JoinPath(tree.path(), c.from));
    if (c.next[0] == '\0') {
      EXPECT_EQ(next, nullptr) << c.from << " -> " << (next != nullptr ? next->path : "");
    } else {
      ASSERT_NE(next, nullptr) << c.from;
      EXPECT_EQ(next->path, JoinPath(tree.path(), c.next)) << c.from;
    }
  }
}

// The disk space manager removes files and hours while a browser scans:
// what is gone after its directory was listed is left out and named.
TEST(RecordingIndex, VanishedDuringScanAsTable) {
  struct Case {
    const char* name;
    const char* listedDir;  // removed right after this directory was listed
    const char* removed;
    std::vector<std::string> left;
  };
  // In each row the removal happens inside the afterListing hook, after the named directory was
  // listed and before its entries are visited. Example: in "an hour", hour 13 goes after the day
  // was listed, so only 14/00_00.avi is left and the hour's path is reported as vanished.
  const Case cases[] = {
      {"a file", "VIEWER00/2009_10_21/13", "VIEWER00/2009_10_21/13/56_56.avi",
       {"VIEWER00/2009_10_21/13/57_00.avi", "VIEWER00/2009_10_21/14/00_00.avi"}},
      {"an hour", "VIEWER00/2009_10_21", "VIEWER00/2009_10_21/13",
       {"VIEWER00/2009_10_21/14/00_00.avi"}},
      {"a day", "VIEWER00", "VIEWER00/2009_10_21", {}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh tree because its hook deletes part of it.
    TempTree tree;
    for (const char* f : {"VIEWER00/2009_10_21/13/56_56.avi", "VIEWER00/2009_10_21/13/57_00.avi",
                          "VIEWER00/2009_10_21/14/00_00.avi"}) {
      tree.Put(f, MakeAvi({}));
    }
    const std::string listed = JoinPath(tree.path(), c.listedDir);
    const std::string removed = JoinPath(tree.path(), c.removed);
    RecordingScanOptions options;
    options.afterListing = [&](const std::string& dir) {
      if (dir == listed) fs::remove_all(removed);
    };
    const RecordingIndex index = ScanRecordings(tree.path(), options);
    EXPECT_EQ(index.vanished, std::vector<std::string>{removed}) << c.name;
    EXPECT_TRUE(index.unreadable.empty()) << c.name;
    std::vector<std::string> left;
    // Keeps only the relative path, the text before the first space.
    for (const std::string& line : Flatten(index)) left.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// A file the recorder holds is reported as being written and its header is
// not taken for its length; once closed it reads with its length, and the
// scan did not disturb the recorder.
TEST(RecordingIndex, FileTheRecorderHoldsIsBeingWritten) {
  TempTree tree;
  const LocalTime t{2009, 10, 21, 13, 0, 0};
  const std::string hour = HourDir(PaneRecordDir(tree.path(), 2), t);
  ASSERT_TRUE(CreateDirectories(hour));
  const Bytes frame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0xFF, 0xD9};
  // A real recorder writes 25 frames of a minimal JPEG and keeps the file open while the scan
  // runs.
  avxxx rec;
  ASSERT_EQ(rec.Open(240, 320, AviFilePath(hour, true, t).c_str(), avxxx::kCodecMjpeg, 500000), 1);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(rec.WriteVideo(static_cast<int>(frame.size()), frame.data(), 1, 40), 1);
  }

  // While the recorder holds the file, the header is not taken for its length, and the file is
  // marked as being written.
  const RecordingIndex during = ScanRecordings(tree.path());
  const RecordingFile* file = during.Find(rec.Path());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->beingWritten);
  EXPECT_EQ(file->length.status, Status::kBeingWritten);
  EXPECT_EQ(file->name.kind, RecordingKind::kAlarm);

  // A further successful write after the scan shows the recorder was not disturbed; only after
  // Close is the length read.
  ASSERT_EQ(rec.WriteVideo(static_cast<int>(frame.size()), frame.data(), 1, 40), 1);
  rec.Close();
  const RecordingIndex after = ScanRecordings(tree.path());
  file = after.Find(rec.Path());
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->beingWritten);
  ASSERT_EQ(file->length.status, Status::kKnown);
  // 26 frames 40 ms apart, the last stamped at 1040 ms: the muxer keeps the
  // pace in 10 ms steps, so the file ends with the step of that frame.
  EXPECT_EQ(file->length.microsPerFrame, 10000u);
  // The bounds allow for the 10 ms step: from 26 × 40000 = 1,040,000 µs up to 1,050,000 µs.
  EXPECT_GE(file->length.Microseconds(), 26u * 40000u);
  EXPECT_LE(file->length.Microseconds(), 26u * 40000u + 10000u);
}

}  // namespace
