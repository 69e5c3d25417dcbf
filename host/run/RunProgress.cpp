#include "host/run/RunProgress.h"

#include <chrono>
#include <cstdio>

namespace host {
namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RunProgress::RunProgress(std::ostream& out, double duration, Clock clock)
    : out_(out),
      duration_(duration),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      start_(clock_()) {}

RunProgress::~RunProgress() {
    clear();
}

void RunProgress::update(double scenarioTime, long frames, long pictures) {
    std::lock_guard lock(mutex_);
    double now = clock_();
    double elapsed = now - start_;
    if (elapsed < kQuietFor || (shown_ && now - shownAt_ < kEvery)) return;
    char line[160];
    int length =
        std::snprintf(line, sizeof line, "\r\033[K%.1f s of %g s scenario time, %.0f frames/s",
                      scenarioTime, duration_, double(frames) / elapsed);
    if (pictures >= 0 && length > 0 && std::size_t(length) < sizeof line) {
        std::snprintf(line + length, sizeof line - std::size_t(length), ", %ld pictures", pictures);
    }
    out_ << line << std::flush;
    shown_ = true;
    shownAt_ = now;
}

void RunProgress::clear() {
    std::lock_guard lock(mutex_);
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace host
