// Reading a queue file of any content must stay within its bytes, and the
// numbers of a file that reads must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/QueueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly |size| bytes, so that reading past it is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const QueueFileContents got = ParseQueueText(text.data(), text.size());
  if (got.state == QueueFileContents::State::kRead) {
    const std::string again = QueueFileText(got.numbers);
    const QueueFileContents back = ParseQueueText(again.data(), again.size());
    if (back.state != QueueFileContents::State::kRead || !(back.numbers == got.numbers)) __builtin_trap();
  }
  if (got.state != QueueFileContents::State::kRead && got.state != QueueFileContents::State::kEmpty &&
      !(got.numbers == QueueNumbers{})) {
    __builtin_trap();
  }
  return 0;
}
