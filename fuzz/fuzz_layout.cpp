// Layout files and the PNG images they name are outside input: neither may crash the loader.
// An input starting with the PNG signature goes to the image decoder, anything else to the
// layout parser (with a bundle that holds one sound image, "Dot").
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Foundation/Bundle.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/UINib.h"

namespace {

const platform::Bundle& imageBundle() {
    static platform::Bundle bundle = [] {
        auto folder = std::filesystem::temp_directory_path() / "fuzz_layout_bundle";
        std::filesystem::create_directories(folder);
        // 1 × 1 opaque white, RGBA.
        static const unsigned char dot[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
            0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
            0x9c, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03, 0xfd, 0xfb, 0x5e, 0x6b, 0x2b,
            0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        std::ofstream(folder / "Dot.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(dot), sizeof dot);
        return platform::Bundle(folder);
    }();
    return bundle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::string fault;
    if (size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0) {
        platform::PNGDecoder::decode({data, size}, fault);
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::UINib::parse(text, &imageBundle(), fault);
    return 0;
}
