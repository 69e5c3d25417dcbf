#include "platform/Foundation/UUID.h"

#include <array>
#include <cstdint>
#include <random>

namespace platform {

namespace {
std::string randomUUIDString() {
    // One generator per thread (no lock), seeded with 128 bits from the system so that streams of
    // different threads and processes do not meet.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::array<std::uint8_t, 16> bytes;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = generator();
        for (int i = 0; i < 8; ++i)
            bytes[half * 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}
}  // namespace

UUID::UUID() : uuidString(randomUUIDString()) {}

}  // namespace platform
