#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace host {

// One line of a terminal that tells how far a long job has come, rewritten in place. It stays
// quiet for the first couple of seconds, so that a short job prints nothing, and then changes at
// most twice a second. Safe to call from any thread.
class ProgressLine {
  public:
    using Clock = std::function<double()>;  // seconds of wall time
    // The line's text, given the seconds of wall time since the job began.
    using Text = std::function<std::string(double elapsed)>;

    // Without a clock, the steady clock.
    explicit ProgressLine(std::ostream& out, Clock clock = {});
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text` when the line is due.
    void show(const Text& text);
    // Erases the line, before other output to the same terminal and at the end.
    void clear();

    static constexpr double kQuietFor = 2.0;  // seconds of wall time
    static constexpr double kEvery = 0.5;

  private:
    std::mutex mutex_;
    std::ostream& out_;
    const Clock clock_;
    const double start_;
    double shownAt_ = 0;
    bool shown_ = false;
};

}  // namespace host
