#include "platform/Foundation/Print.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex& printMutex() {
    static std::mutex mutex;
    return mutex;
}

PrintSink& currentSink() {
    static PrintSink sink;
    return sink;
}

}  // namespace

void print(std::string_view line) {
    std::lock_guard lock(printMutex());
    // The sink runs with the print mutex held, so a sink that prints would deadlock.
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

PrintSink setPrintSink(PrintSink sink) {
    std::lock_guard lock(printMutex());
    // The swap installs the new sink and leaves the old one in the parameter, which is then
    // returned.
    std::swap(currentSink(), sink);
    return sink;
}

void fatalError(std::string_view message) {
    // %.*s prints exactly the view's length, since a string_view need not end in a null.
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
