#pragma once

#include <cstdint>

namespace lumora::testing {

// Counts the bytes zlib's inflate gives out in this process, libraries' calls included (the test
// program's own inflate stands in front of zlib's and hands each call on): what a decoder
// inflated while reading a file, whatever it keeps of it.
class InflateCounter {
  public:
    InflateCounter();
    // Bytes inflated since this counter was made.
    std::uint64_t bytes() const;

  private:
    std::uint64_t start_;
};

}  // namespace lumora::testing
