/*
 * Rewrites one terminal line under a mutex. show() prints only after the quiet start and at spaced
 * intervals, clear() erases the line, and destruction clears it.
 */
#include "host/run/ProgressLine.h"

#include <chrono>

namespace host {
namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, Clock clock)
    : out_(out), clock_(clock ? std::move(clock) : Clock(steadySeconds)), start_(clock_()) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const Text& text) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    const double elapsed = now - start_;
    if (elapsed < kQuietFor || (shown_ && now - shownAt_ < kEvery)) return;
    // A carriage return and the erase-line escape replace the old text in place. With the start at
    // 0, a show at 2.3 s prints, one at 2.6 s is skipped, and one at 2.8 s prints.
    out_ << "\r\033[K" << text(elapsed) << std::flush;
    shown_ = true;
    shownAt_ = now;
}

void ProgressLine::clear() {
    std::lock_guard lock(mutex_);
    if (!shown_) return;
    out_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace host
