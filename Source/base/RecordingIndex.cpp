/*
 * Builds an index of recordings by walking the record directory four levels deep (pane, day, hour,
 * file) and keeping only entries whose names the recorder itself would produce. Each name is
 * checked by rebuilding it through the recorder's path functions and comparing. Scanner fills the
 * RecordingIndex that ScanRecordings hands it, which includes the panes plus the lists of vanished
 * and unreadable paths, and it sorts every level so that Find and Next can walk the index in time
 * order. ReadAviLength takes the frame count and frame time from an AVI header through a
 * bounds-checked reader, and ReadAviFileLength supplies that reader for a file on disk.
 */
#include "base/RecordingIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/avxxx.h"
#include "base/base.h"

namespace {

// ---- names -------------------------------------------------------------------

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// |text| is exactly |count| decimal digits.
bool FixedDigits(std::string_view text, std::size_t count, int* value) {
  // Nine digits at most keep |v| within int, since 999999999 is below INT_MAX.
  if (text.size() != count || count == 0 || count > 9) return false;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// A decimal number of 1 to 9 digits; false for an empty text and anything
// that is not a digit (the callers' round trip rejects leading zeros).
bool Number(std::string_view text, int* value) {
  if (text.empty() || text.size() > 9) return false;
  return FixedDigits(text, text.size(), value);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. |month| must already be 1 to 12,
  // which ParseDayName checks before calling.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The last component of a path the RecordPaths functions built.
std::string_view LastName(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return std::string_view(path).substr(sep == std::string::npos ? 0 : sep + 1);
}

bool ParsePaneName(std::string_view name, int* slot) {
  constexpr std::string_view kPrefix = "VIEWER";
  // "VIEWER" followed by digits gives a slot number. The round trip on the next line then rejects
  // any spelling the recorder would not use.
  if (name.substr(0, kPrefix.size()) != kPrefix || !Number(name.substr(kPrefix.size()), slot)) return false;
  // Exactly the name the recorder gives this slot ("VIEWER03", not "VIEWER3").
  return LastName(PaneRecordDir("", *slot)) == name;
}

bool ParseDayName(std::string_view name, LocalTime* t) {
  // Example "2024_02_29": year 2024, month 2, day 29, accepted because 2024 is a leap year;
  // "2023_02_29" fails the day check.
  if (name.size() != 10 || name[4] != '_' || name[7] != '_') return false;
  if (!FixedDigits(name.substr(0, 4), 4, &t->year) || !FixedDigits(name.substr(5, 2), 2, &t->month) ||
      !FixedDigits(name.substr(8, 2), 2, &t->day)) {
    return false;
  }
  return t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= DaysInMonth(t->year, t->month);
}

bool ParseHourName(std::string_view name, int* hour) {
  return FixedDigits(name, 2, hour) && *hour <= 23;
}

// "[MD_]mm_ss[-n].avi" or "mm_ss.jpg".
bool ParseFileName(std::string_view name, LocalTime* t, RecordingKind* kind, int* copy) {
  constexpr std::string_view kAlarm = "MD_";
  const bool alarm = name.substr(0, kAlarm.size()) == kAlarm;
  if (alarm) name.remove_prefix(kAlarm.size());
  // After an optional "MD_", at least "mm_ss" plus a four-character extension (9 characters) is
  // needed. Example "MD_07_45-2.avi" gives minute 7, second 45, the remainder "-2.avi", and then
  // copy 2 of an alarm video.
  if (name.size() < 9 || name[2] != '_' || !FixedDigits(name.substr(0, 2), 2, &t->minute) ||
      !FixedDigits(name.substr(3, 2), 2, &t->second) || t->minute > 59 || t->second > 59) {
    return false;
  }
  name.remove_prefix(5);
  const std::size_t dot = name.rfind('.');
  // The extension starts at the last dot. Without a dot it is empty, the whole remainder becomes
  // the suffix, and the name is refused below.
  const std::string_view ext = name.substr(dot == std::string_view::npos ? name.size() : dot);
  const std::string_view suffix = name.substr(0, name.size() - ext.size());
  *copy = 0;
  if (!suffix.empty()) {
    // A copy number runs from 1 to avxxx::kMaxNameSuffix; "-0" and a bare "-" are refused.
    if (suffix[0] != '-' || !Number(suffix.substr(1), copy) || *copy < 1 || *copy > avxxx::kMaxNameSuffix) {
      return false;
    }
  }
  if (ext == ".avi") {
    *kind = alarm ? RecordingKind::kAlarm : RecordingKind::kVideo;
    return true;
  }
  // Slides are plain ".jpg" names, never alarm-marked or numbered.
  if (ext == ".jpg" && !alarm && *copy == 0) {
    *kind = RecordingKind::kSlide;
    return true;
  }
  return false;
}

// The name the recorder gives a file with these facts.
std::string RecorderName(const RecordingName& n) {
  // The paths are built with an empty base folder and only their last component is kept, for
  // comparison with the name that was parsed.
  if (n.kind == RecordingKind::kSlide) return std::string(LastName(SlideFilePath("", n.start)));
  const std::string avi = AviFilePath("", n.kind == RecordingKind::kAlarm, n.start);
  return std::string(LastName(NumberedFilePath(avi, n.copy)));
}

// The enum's own order breaks ties in RecordedBefore.
int KindOrder(RecordingKind kind) { return static_cast<int>(kind); }

bool SameRecording(const RecordingName& a, const RecordingName& b) {
  return a.slot == b.slot && a.kind == b.kind && a.start == b.start && a.copy == b.copy;
}

// ---- AVI header ----------------------------------------------------------------

constexpr std::uint32_t kSizePlaceholder = 0xFFFFFFFFu;
// In the main AVI header, microseconds per frame sit at offset 0 and the total frame count at
// offset 16, so the first 20 bytes cover both.
constexpr std::uint32_t kMainHeaderSize = 56;  // 'avih'
constexpr std::size_t kMainHeaderRead = 20;    // up to dwTotalFrames
constexpr std::size_t kTotalFramesOffset = 16;
// Chunks looked at in one list; the recorder's header holds fewer than ten.
constexpr int kMaxChunks = 64;

// AVI numbers are little-endian.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Is(const std::uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// Reads whole pieces inside the file only.
class BoundedReader {
 public:
  BoundedReader(const AviReadAt& read, std::uint64_t size) : read_(read), size_(size) {}
  bool At(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    // |offset| is tested first, so |size_| - |offset| cannot wrap. Example: with |size_| 100, a
    // read of 8 bytes at offset 96 is refused because only 4 bytes remain.
    if (offset > size_ || size_ - offset < count) return false;
    // A short read counts as a failure, so callers never see half-filled buffers.
    return read_(offset, out, count) == count;
  }

 private:
  // Held by reference: the reader must not outlive the callable it wraps.
  const AviReadAt& read_;
  const std::uint64_t size_;
};

struct Chunk {
  std::uint64_t data = 0;  // a list's data starts after its type
  std::uint32_t size = 0;
};

// The first chunk |id| (when |listType| is given, a list of that type)
// among the chunks from |begin| to |end|. False when it is not there, a
// chunk on the way runs past |end|, or a read fails.
bool FindChunk(const BoundedReader& r, std::uint64_t begin, std::uint64_t end, const char* id,
               const char* listType, Chunk* found) {
  std::uint64_t pos = begin;
  // Each step needs room for an 8-byte chunk head; kMaxChunks bounds the walk even when many tiny
  // chunks fit.
  for (int i = 0; i < kMaxChunks && pos + 8 <= end; ++i) {
    std::uint8_t head[8];
    if (!r.At(pos, head, sizeof head)) return false;
    const std::uint32_t size = Le32(head + 4);
    // 64-bit arithmetic, so a 32-bit |size| near 4 GiB cannot wrap past |end|.
    if (pos + 8 + size > end) return false;
    if (Is(head, id)) {
      if (listType == nullptr) {
        *found = Chunk{pos + 8, size};
        return true;
      }
      std::uint8_t type[4];
      // A list's first 4 data bytes are its type, so the found data starts 12 bytes after the head
      // and is 4 bytes shorter.
      if (size >= 4 && r.At(pos + 8, type, sizeof type) && Is(type, listType)) {
        *found = Chunk{pos + 12, size - 4};
        return true;
      }
    }
    // Chunks are padded to an even length: a 5-byte chunk advances |pos| by 8 + 5 + 1 = 14.
    pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
  }
  return false;
}

AviLength WithStatus(AviLengthStatus status) {
  AviLength out;
  out.status = status;
  return out;
}

// ---- files and directories -------------------------------------------------------

struct Listed {
  std::string name;
  bool directory = false;
};

enum class ListResult { kListed, kVanished, kFailed };

// The entries of |dir| other than "." and "..", symbolic links left out.
ListResult ListDirectory(const std::string& dir, std::vector<Listed>* out) {
  out->clear();
  DIR* d = ::opendir(dir.c_str());
  // ENOENT means the directory disappeared after its parent was listed; every other error counts
  // as a failure.
  if (d == nullptr) return errno == ENOENT ? ListResult::kVanished : ListResult::kFailed;
  // readdir returns null both at the end and on error, so errno is cleared beforehand to tell the
  // two apart.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // Some file systems leave d_type unknown; the type is then taken from lstat-style data without
    // following links.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    // Symbolic links are left out, so the scan only descends into real directories and files.
    if (type == DT_LNK) continue;
    out->push_back(Listed{std::string(name), type == DT_DIR});
  }
  // Saved because closedir may change errno.
  const int readErrno = errno;
  ::closedir(d);
  if (readErrno != 0) {
    errno = readErrno;
    return ListResult::kFailed;
  }
  return ListResult::kListed;
}

class Scanner {
 public:
  Scanner(RecordingIndex* index, const RecordingScanOptions& options) : index_(index), options_(options) {}

  void Run() {
    std::vector<Listed> entries;
    const ListResult r = ListDirectory(index_->recordDir, &entries);
    // When the top directory cannot be listed, the failure is logged, |listed| stays false and the
    // index stays empty.
    if (r != ListResult::kListed) {
      LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, index_->recordDir.c_str());
      return;
    }
    index_->listed = true;
    for (const Listed& e : entries) {
      RecordingPane pane;
      if (!e.directory || !ParsePaneName(e.name, &pane.slot)) continue;
      pane.dir = JoinPath(index_->recordDir, e.name);
      ScanPane(&pane);
      // A pane with no usable day is dropped; each level below drops its empty children the same
      // way.
      if (!pane.days.empty()) index_->panes.push_back(std::move(pane));
    }
    // readdir gives no order, so every level is sorted after it is scanned.
    std::sort(index_->panes.begin(), index_->panes.end(),
              [](const RecordingPane& a, const RecordingPane& b) { return a.slot < b.slot; });
  }

 private:
  // Lists a directory below the record directory; what cannot be listed goes
  // into the result's lists.
  bool List(const std::string& dir, std::vector<Listed>* entries) {
    const ListResult r = ListDirectory(dir, entries);
    if (r == ListResult::kVanished) {
      LogMessage("%s:%d gone while scanning: %s\r\n", LOGPOS, dir.c_str());
      index_->vanished.push_back(dir);
      return false;
    }
    if (r == ListResult::kFailed) {
      LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, dir.c_str());
      index_->unreadable.push_back(dir);
      return false;
    }
    // The hook runs after each listing below the record directory, but not after the top-level
    // listing in Run.
    if (options_.afterListing) options_.afterListing(dir);
    return true;
  }

  void ScanPane(RecordingPane* pane) {
    std::vector<Listed> entries;
    if (!List(pane->dir, &entries)) return;
    for (const Listed& e : entries) {
      LocalTime date;
      if (!e.directory || !ParseDayName(e.name, &date)) continue;
      RecordingDay day;
      day.year = date.year;
      day.month = date.month;
      day.day = date.day;
      day.dir = JoinPath(pane->dir, e.name);
      ScanDay(&day);
      if (!day.hours.empty()) pane->days.push_back(std::move(day));
    }
    std::sort(pane->days.begin(), pane->days.end(), [](const RecordingDay& a, const RecordingDay& b) {
      return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
  }

  void ScanDay(RecordingDay* day) {
    std::vector<Listed> entries;
    if (!List(day->dir, &entries)) return;
    for (const Listed& e : entries) {
      RecordingHour hour;
      if (!e.directory || !ParseHourName(e.name, &hour.hour)) continue;
      hour.dir = JoinPath(day->dir, e.name);
      ScanHour(&hour);
      if (!hour.files.empty()) day->hours.push_back(std::move(hour));
    }
    std::sort(day->hours.begin(), day->hours.end(),
              [](const RecordingHour& a, const RecordingHour& b) { return a.hour < b.hour; });
  }

  void ScanHour(RecordingHour* hour) {
    std::vector<Listed> entries;
    if (!List(hour->dir, &entries)) return;
    for (const Listed& e : entries) {
      if (e.directory) continue;
      RecordingFile file;
      file.path = JoinPath(hour->dir, e.name);
      // The whole path is parsed again, pane, day and hour included, and anything the recorder
      // would not have named so is skipped.
      file.name = ParseRecordingPath(file.path);
      if (!file.name.IsRecording()) continue;
      if (ReadFile(&file)) hour->files.push_back(std::move(file));
    }
    std::sort(hour->files.begin(), hour->files.end(),
              [](const RecordingFile& a, const RecordingFile& b) { return RecordedBefore(a.name, b.name); });
  }

  // Size, lock and length of one listed file; false when it is gone or
  // cannot be looked at.
  bool ReadFile(RecordingFile* file) {
    struct stat st{};
    // lstat does not follow a link, and anything that is not a regular file is skipped below.
    if (::lstat(file->path.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        LogMessage("%s:%d gone while scanning: %s\r\n", LOGPOS, file->path.c_str());
        index_->vanished.push_back(file->path);
      } else {
        LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, file->path.c_str());
        index_->unreadable.push_back(file->path);
      }
      return false;
    }
    if (!S_ISREG(st.st_mode)) return false;
    file->size = static_cast<std::uint64_t>(st.st_size);
    // Slides record only their size; the lock and length checks apply to videos alone.
    if (!file->name.IsVideo()) return true;
    // The lock first: a file the recorder finishes meanwhile then has its
    // final header when it is read; the recorder never reopens a file.
    file->beingWritten = FileIsBeingWritten(file->path);
    if (file->beingWritten) {
      file->length.status = AviLengthStatus::kBeingWritten;
      return true;
    }
    // With |readLengths| off, a finished video keeps its default length.
    if (!options_.readLengths) return true;
    bool vanished = false;
    file->length = ReadAviFileLength(file->path, &vanished);
    if (vanished) {
      LogMessage("%s:%d gone while scanning: %s\r\n", LOGPOS, file->path.c_str());
      index_->vanished.push_back(file->path);
      return false;
    }
    return true;
  }

  RecordingIndex* index_;
  // Held by reference; the Scanner exists only within ScanRecordings, while the caller's options
  // are alive.
  const RecordingScanOptions& options_;
};

}  // namespace

// Example: "/rec/VIEWER03/2024_02_29/13/MD_07_45-2.avi" gives slot 3, an alarm video started at
// 13:07:45 on 2024-02-29, copy 2, and |paneDir| "/rec/VIEWER03". Any other shape returns the
// default name, which is not a recording.
RecordingName ParseRecordingPath(const std::string& path) {
  // The last four components: pane, day, hour, file.
  std::string_view parts[4];
  std::size_t end = path.size();
  // The components are split from the right, so anything above the pane directory may have any
  // form.
  for (int i = 3; i >= 0; --i) {
    std::size_t begin = end;
    while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
    // A trailing or doubled separator leaves an empty component and rejects the path.
    if (begin == end) return {};  // empty component
    parts[i] = std::string_view(path).substr(begin, end - begin);
    if (i > 0) {
      if (begin == 0) return {};  // fewer than four components
      // Steps over the separator before the component just taken.
      end = begin - 1;
    }
  }
  RecordingName out;
  LocalTime t;
  RecordingKind kind = RecordingKind::kNone;
  int copy = 0;
  if (!ParsePaneName(parts[0], &out.slot) || !ParseDayName(parts[1], &t) || !ParseHourName(parts[2], &t.hour) ||
      !ParseFileName(parts[3], &t, &kind, &copy)) {
    return {};
  }
  out.kind = kind;
  out.start = t;
  out.copy = copy;
  // Only what the recorder itself would name so.
  if (RecorderName(out) != parts[3] || HourDir("", t) != "/" + std::string(parts[1]) + "/" + std::string(parts[2])) {
    return {};
  }
  // |parts| views into |path|, so the pane component's end offset comes from pointer arithmetic
  // and everything up to it forms |paneDir|.
  out.paneDir = path.substr(0, static_cast<std::size_t>(parts[0].data() - path.data()) + parts[0].size());
  return out;
}

bool RecordedBefore(const RecordingName& a, const RecordingName& b) {
  const LocalTime& x = a.start;
  const LocalTime& y = b.start;
  // Order by start time, then copy number, then kind. Example: 13:07:45 copy 0 comes before
  // 13:07:45 copy 2, which comes before 13:07:46.
  return std::make_tuple(x.year, x.month, x.day, x.hour, x.minute, x.second, a.copy, KindOrder(a.kind)) <
         std::make_tuple(y.year, y.month, y.day, y.hour, y.minute, y.second, b.copy, KindOrder(b.kind));
}

AviLength ReadAviLength(const AviReadAt& read, std::uint64_t fileSize) {
  const BoundedReader r(read, fileSize);
  std::uint8_t riff[12];
  // A file shorter than the 12-byte RIFF head is damaged.
  if (!r.At(0, riff, sizeof riff)) return WithStatus(AviLengthStatus::kDamaged);
  if (!Is(riff, "RIFF") || !Is(riff + 8, "AVI ")) return WithStatus(AviLengthStatus::kNotAvi);
  const std::uint32_t riffSize = Le32(riff + 4);
  // An all-ones RIFF size is the placeholder of a header that has not been completed, so the
  // length is reported as not final.
  if (riffSize == kSizePlaceholder) return WithStatus(AviLengthStatus::kNotFinal);
  // The RIFF size counts the bytes after the size field. Example: a size of 1000 gives an end at
  // 1008, so a 1004-byte file is cut short.
  const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(riffSize);
  if (riffEnd > fileSize) return WithStatus(AviLengthStatus::kDamaged);  // cut short

  Chunk hdrl;
  Chunk avih;
  std::uint8_t main[kMainHeaderRead];
  // The header list is searched for after the 12-byte RIFF head, and 'avih' inside it; an 'avih'
  // shorter than the standard 56 bytes counts as damaged.
  if (!FindChunk(r, 12, riffEnd, "LIST", "hdrl", &hdrl) ||
      !FindChunk(r, hdrl.data, hdrl.data + hdrl.size, "avih", nullptr, &avih) || avih.size < kMainHeaderSize ||
      !r.At(avih.data, main, sizeof main)) {
    return WithStatus(AviLengthStatus::kDamaged);
  }
  AviLength out;
  out.microsPerFrame = Le32(main);
  out.totalFrames = Le32(main + kTotalFramesOffset);
  // A zero frame time is taken as damaged.
  if (out.microsPerFrame == 0) return WithStatus(AviLengthStatus::kDamaged);

  // Past 1 GiB the file goes on in 'AVIX' parts and the main header counts
  // the first part only; the extended header ('odml' list, a 'JUNK' chunk
  // until the file is closed) then holds the whole count.
  Chunk odml;
  // An 'odml' list is optional; without one the main header's count stands.
  const bool extended = FindChunk(r, hdrl.data, hdrl.data + hdrl.size, "LIST", "odml", &odml);
  if (extended) {
    Chunk dmlh;
    std::uint8_t total[4];
    if (!FindChunk(r, odml.data, odml.data + odml.size, "dmlh", nullptr, &dmlh) || dmlh.size < 4 ||
        !r.At(dmlh.data, total, sizeof total)) {
      return WithStatus(AviLengthStatus::kDamaged);
    }
    out.totalFrames = Le32(total);
  }
  // Zero frames, even from the extended header, reads as not final.
  if (out.totalFrames == 0) return WithStatus(AviLengthStatus::kNotFinal);
  if (!extended) {
    std::uint8_t next[12];
    // A following 'AVIX' part while there is no 'odml' list means the main count covers only the
    // first part, so the whole length is not known yet.
    if (r.At(riffEnd + (riffSize & 1u), next, sizeof next) && Is(next, "RIFF") && Is(next + 8, "AVIX")) {
      return WithStatus(AviLengthStatus::kNotFinal);
    }
  }
  out.status = AviLengthStatus::kKnown;
  return out;
}

AviLength ReadAviFileLength(const std::string& path, bool* vanished) {
  if (vanished != nullptr) *vanished = false;
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps the open of a special file from
  // waiting; such files are refused just below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    // A missing file is left for the caller to log when it asked about vanishing; otherwise it is
    // logged here.
    if (errno == ENOENT && vanished != nullptr) {
      *vanished = true;
    } else {
      LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, path.c_str());
    }
    return WithStatus(AviLengthStatus::kDamaged);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, path.c_str());
    ::close(fd);
    return WithStatus(AviLengthStatus::kDamaged);
  }
  bool logged = false;
  // The reader loops until the count is reached, end of file or an error, and returns the bytes
  // done. BoundedReader treats a short count as failure, and |logged| keeps read errors to one log
  // line per file.
  const AviReadAt read = [&](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && !logged) {
        LogMessage("%s:%d (%d) %s\r\n", LOGPOS, errno, path.c_str());
        logged = true;
      }
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  };
  // The size taken at fstat bounds every read of the header.
  const AviLength length = ReadAviLength(read, static_cast<std::uint64_t>(st.st_size));
  ::close(fd);
  return length;
}

// The path is parsed first, so a path spelled differently from the recorder's names is never
// found; the search then scans the matching pane in full.
const RecordingFile* RecordingIndex::Find(const std::string& path) const {
  const RecordingName wanted = ParseRecordingPath(path);
  if (!wanted.IsRecording()) return nullptr;
  for (const RecordingPane& pane : panes) {
    if (pane.slot != wanted.slot) continue;
    for (const RecordingDay& day : pane.days) {
      for (const RecordingHour& hour : day.hours) {
        for (const RecordingFile& file : hour.files) {
          if (SameRecording(file.name, wanted)) return &file;
        }
      }
    }
  }
  return nullptr;
}

// Relies on the index being sorted, which makes the first later file of the same sort (video or
// slide) the next one. |path| itself need not be in the index.
const RecordingFile* RecordingIndex::Next(const std::string& path) const {
  const RecordingName from = ParseRecordingPath(path);
  if (!from.IsRecording()) return nullptr;
  for (const RecordingPane& pane : panes) {
    if (pane.slot != from.slot) continue;
    // Everything is in time order: the first later file of the same sort.
    for (const RecordingDay& day : pane.days) {
      for (const RecordingHour& hour : day.hours) {
        for (const RecordingFile& file : hour.files) {
          if (file.name.IsVideo() == from.IsVideo() && RecordedBefore(from, file.name)) return &file;
        }
      }
    }
  }
  return nullptr;
}

// The scan fills a fresh index; the vanished and unreadable paths come back with it rather than as
// a failure.
RecordingIndex ScanRecordings(const std::string& recordDir, const RecordingScanOptions& options) {
  RecordingIndex index;
  index.recordDir = recordDir;
  Scanner(&index, options).Run();
  return index;
}
