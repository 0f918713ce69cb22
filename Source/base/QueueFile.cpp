/*
 * Reads and writes a small key=value text file that holds three frame-queue numbers. ReadQueueFile
 * opens the file, reads at most kQueueFileReadLimit bytes and passes them to ParseQueueText, which
 * sorts the result into missing, empty, read or damaged. WriteQueueFile renders QueueFileText into
 * a temporary file in the same folder and renames it over the target. ReadDecimal is the only
 * number parser and keeps every value within the int range.
 */
#include "base/QueueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/base.h"

namespace {

// '=', CR and LF all separate tokens, so "MAX=5", "MAX\r\n5" and "MAX==5" parse alike.
bool IsDelimiter(char c) { return c == '=' || c == '\r' || c == '\n'; }

// A plain text line may hold printable ASCII, tabs and line ends only.
bool IsTextByte(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; }

// Signed decimal with blanks around it, within the int range.
bool ReadDecimal(std::string_view text, int* out) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long long value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    value = value * 10 + (text[at] - '0');
    // One above INT_MAX is allowed so that "-2147483648" can pass, while "2147483648" gets through
    // here and is rejected once the sign is applied. This check also keeps the long long from
    // overflowing however many digits follow.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // At least one digit is needed and nothing may follow the trailing blanks, so "12 3" and "-"
  // both fail.
  if (digits == 0 || at != text.size()) return false;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

QueueFileContents ParseQueueText(const char* data, std::size_t size) {
  // Bytes past the limit are neither checked nor parsed.
  if (size > kQueueFileReadLimit) size = kQueueFileReadLimit;
  QueueFileContents damaged;
  damaged.state = QueueFileContents::State::kDamaged;
  QueueFileContents contents;
  if (size == 0) {
    contents.state = QueueFileContents::State::kEmpty;
    return contents;
  }
  for (std::size_t i = 0; i < size; ++i) {
    // A single byte outside printable ASCII, tab, CR or LF marks the whole file as damaged before
    // any key is looked at.
    if (!IsTextByte(static_cast<unsigned char>(data[i]))) return damaged;
  }
  const std::string_view text(data, size);
  // The three keys: found (first occurrence wins), and their values.
  static constexpr const char* kKeys[] = {"MAX", "HIGH THRESHOLD", "LOW THRESHOLD"};
  int values[3] = {0, 0, 0};
  bool found[3] = {false, false, false};
  std::size_t at = 0;
  std::string_view key;
  bool haveKey = false;
  while (at < size) {
    while (at < size && IsDelimiter(text[at])) ++at;
    if (at >= size) break;
    const std::size_t start = at;
    while (at < size && !IsDelimiter(text[at])) ++at;
    const std::string_view token = text.substr(start, at - start);
    // Tokens alternate key, value; a key at the end with no value after it is dropped.
    if (!haveKey) {
      key = token;
      haveKey = true;
      continue;
    }
    haveKey = false;
    for (int k = 0; k < 3; ++k) {
      // Only the first value of each of the three keys is parsed. Later duplicates and the values
      // of other keys, such as the size lines, are skipped unchecked, so they can never make the
      // file damaged.
      if (found[k] || key != kKeys[k]) continue;
      if (!ReadDecimal(token, &values[k])) return damaged;
      found[k] = true;
    }
  }
  // Text with none of the three keys is damaged; with at least one present, the missing keys stay
  // 0 under kRead.
  if (!found[0] && !found[1] && !found[2]) return damaged;
  contents.state = QueueFileContents::State::kRead;
  contents.numbers = {values[0], values[1], values[2]};
  return contents;
}

std::string QueueFileText(const QueueNumbers& n) {
  char text[256];
  // The four size lines carry 0 whatever |n| holds. With every number at eleven characters the
  // text is about 140 bytes, well within the buffer.
  std::snprintf(text, sizeof text,
                "MAX=%d\r\nHIGH THRESHOLD=%d\r\nLOW THRESHOLD=%d\r\nANALOG WIDTH=%d\r\nANALOG HEIGHT=%d\r\n"
                "DIGITAL WIDTH=%d\r\nDIGITAL HEIGHT=%d\r\n",
                n.max, n.high, n.low, 0, 0, 0, 0);
  return text;
}

std::string QueueFilePath() { return DefaultDirectory() + "/queue.ini"; }

QueueFileContents ReadQueueFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) LogMessage("%s:%d (%s: errno %d)\r\n", LOGPOS, path.c_str(), errno);
    // Every open failure yields the defaults as kMissing, but only failures other than a missing
    // file are logged.
    return {};
  }
  char data[kQueueFileReadLimit];
  std::size_t size = 0;
  while (size < sizeof data) {
    const ssize_t got = read(fd, data + size, sizeof data - size);
    // A read interrupted by a signal is retried; end of file or an error stops the loop, and
    // whatever was read so far is parsed.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  QueueFileContents contents = ParseQueueText(data, size);
  if (contents.state == QueueFileContents::State::kDamaged) {
    LogMessage("%s:%d (%s: not a queue file, %zu bytes)\r\n", LOGPOS, path.c_str(), size);
  }
  return contents;
}

bool WriteQueueFile(const std::string& path, const QueueNumbers& numbers) {
  const std::string text = QueueFileText(numbers);
  std::string temporary = path + ".XXXXXX";
  // mkostemp replaces the XXXXXX with a unique name and creates the file with mode 0600; fchmod
  // then widens it to 0644 so the renamed file is readable like the file it replaces.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    LogMessage("%s:%d (%s: errno %d)\r\n", LOGPOS, path.c_str(), errno);
    return false;
  }
  bool ok = fchmod(fd, 0644) == 0;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t put = write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(put);
  }
  // The data is flushed to disk before the rename, so the name never points to contents that are
  // not yet stored.
  if (ok) ok = fsync(fd) == 0;
  // Saved before close, which may set errno itself.
  const int writeErrno = errno;
  if (close(fd) != 0) ok = false;
  // A rename within one folder replaces the old file in one step; on any failure the temporary
  // file is unlinked and the old file is left untouched.
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  LogMessage("%s:%d (%s: errno %d)\r\n", LOGPOS, path.c_str(), ok ? errno : writeErrno);
  unlink(temporary.c_str());
  return false;
}
