/*
 * Keeps one process-wide 64-bit Mersenne Twister, seeded from random_device on first use, with
 * seeding and drawing serialised by a mutex.
 */
#include "lumora/Utilities/RandomSource.h"

#include <mutex>

namespace lumora {
namespace {
std::mutex mutex;
}

std::mt19937_64& RandomSource::generator() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

void RandomSource::seed(std::uint64_t value) {
    std::lock_guard lock(mutex);
    generator().seed(value);
}

std::int64_t RandomSource::uniform(std::int64_t lower, std::int64_t upper) {
    std::lock_guard lock(mutex);
    // lower must not exceed upper.
    return std::uniform_int_distribution<std::int64_t>(lower, upper)(generator());
}

}  // namespace lumora
