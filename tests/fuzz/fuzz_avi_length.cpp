// The AVI length reader over arbitrary bytes taken as a file: it never asks
// for a byte outside the file, copes with a file that ends early (shrunk
// after its size was taken), and a length it calls known comes from a
// RIFF AVI header with a frame count and a time per frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/RecordingIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const bool shrunk : {false, true}) {
    const std::size_t readable = shrunk ? size / 2 : size;
    const AviReadAt read = [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) -> std::size_t {
      if (offset > file.size() || file.size() - offset < count) std::abort();  // past the file's size
      if (offset >= readable) return 0;
      const std::size_t n = std::min<std::size_t>(count, readable - static_cast<std::size_t>(offset));
      std::memcpy(out, file.data() + offset, n);
      return n;
    };
    const AviLength length = ReadAviLength(read, file.size());
    if (!length.Known()) {
      if (length.Microseconds() != 0) std::abort();
      continue;
    }
    if (readable < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "AVI ", 4) != 0) std::abort();
    if (length.totalFrames == 0 || length.microsPerFrame == 0) std::abort();
    if (length.Microseconds() / length.microsPerFrame != length.totalFrames) std::abort();
  }
  return 0;
}
