/*
 * Defines inflate so calls from the program and its libraries reach this wrapper, which forwards
 * to zlib's via RTLD_NEXT and adds each call's output bytes to one atomic total. A counter reports
 * the growth since it was made.
 */
#include "InflateCounter.h"

#include <dlfcn.h>
#include <zlib.h>

#include <atomic>

namespace {

std::atomic<std::uint64_t> inflated{0};

}  // namespace

// Found before zlib's by every library the program loads.
extern "C" int inflate(z_streamp stream, int flush) {
    using Inflate = int (*)(z_streamp, int);
    static const auto zlibs = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
    const uInt room = stream->avail_out;
    const int result = zlibs(stream, flush);
    // Output bytes of this call: the room before minus the room left.
    inflated += room - stream->avail_out;
    return result;
}

namespace lumora::testing {

InflateCounter::InflateCounter() : start_(inflated) {}

std::uint64_t InflateCounter::bytes() const {
    return inflated - start_;
}

}  // namespace lumora::testing
