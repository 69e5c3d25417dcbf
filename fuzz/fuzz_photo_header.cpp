// libFuzzer target for the headers of photos `detect` reads: any bytes give a positive size or
// none, reading only the bytes given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/commands/PhotoHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto found = host::PhotoHeader::size(bytes);
    if (found && (found->width <= 0 || found->height <= 0)) __builtin_trap();
    if (found && !host::PhotoHeader::isPhoto(bytes)) __builtin_trap();
    return 0;
}
