#pragma once

#include <cstdint>
#include <random>

namespace lumora {

// The library's one source of randomness (the random head-turn side, a shuffled test order).
// Seeded from the system at start; tests and hosts seed it for reproducible runs.
class RandomSource {
public:
    RandomSource() = delete;

    static void seed(std::uint64_t value);
    // A uniformly drawn integer in [lower, upper].
    static std::int64_t uniform(std::int64_t lower, std::int64_t upper);
    static std::mt19937_64& generator();
};

}  // namespace lumora
