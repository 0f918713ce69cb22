// The viewer's frame-queue numbers kept in "queue.ini" in the program's data
// folder: MAX, HIGH THRESHOLD and LOW THRESHOLD, as ASCII lines ended by
// "\r\n", followed by four size lines always written as 0. Only the advanced
// setup dialog reads and writes the file. No Qt.
#pragma once

#include <cstddef>
#include <string>

// The numbers shown when there is no file (or it is damaged).
inline constexpr int kQueueDefaultMax = 30;
inline constexpr int kQueueDefaultHigh = 20;
inline constexpr int kQueueDefaultLow = 10;
// At most this much of the file is read.
inline constexpr std::size_t kQueueFileReadLimit = 1024;

struct QueueNumbers {
  int max = kQueueDefaultMax;
  int high = kQueueDefaultHigh;
  int low = kQueueDefaultLow;
  bool operator==(const QueueNumbers&) const = default;
};

struct QueueFileContents {
  enum class State {
    kMissing,  // no file (or it cannot be opened): the defaults
    kEmpty,    // an empty file: the fields are shown empty
    kRead,     // the numbers of the file (a key it lacks reads as 0)
    kDamaged,  // not a queue file (binary, no key, a value that is not a
               // decimal number): the defaults; logged
  };
  State state = State::kMissing;
  QueueNumbers numbers;
};

// Reads the text of a queue file (the first kQueueFileReadLimit bytes of
// |data| are looked at). Lines are split at runs of '=', CR and LF; tokens
// pair up as key, value.
QueueFileContents ParseQueueText(const char* data, std::size_t size);

// The file's text for |numbers|: the seven lines in their fixed order.
std::string QueueFileText(const QueueNumbers& numbers);

// DefaultDirectory() + "/queue.ini".
std::string QueueFilePath();

// Reads |path|; a damaged file is logged.
QueueFileContents ReadQueueFile(const std::string& path);

// Writes the file through a temporary file in the same folder renamed over
// it, so that a failed write leaves the old file whole. False (logged with
// errno) when it could not be written.
bool WriteQueueFile(const std::string& path, const QueueNumbers& numbers);
