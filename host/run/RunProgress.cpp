/*
 * Formats the progress text and hands it to the progress line, which supplies the elapsed wall
 * time behind the frame rate.
 */
#include "host/run/RunProgress.h"

#include <cstdio>
#include <string>

namespace host {

RunProgress::RunProgress(std::ostream& out, double duration, Clock clock)
    : line_(out, std::move(clock)), duration_(duration) {}

void RunProgress::update(double scenarioTime, long frames, long pictures) {
    line_.show([&](double elapsed) {
        char text[160];
        int length = std::snprintf(text, sizeof text, "%.1f s of %g s scenario time, %.0f frames/s",
                                   scenarioTime, duration_, double(frames) / elapsed);
        // The count is appended only when it is given and the first snprintf fitted; after a
        // truncated or failed write there is no room left to append at.
        if (pictures >= 0 && length > 0 && std::size_t(length) < sizeof text) {
            std::snprintf(text + length, sizeof text - std::size_t(length), ", %ld pictures",
                          pictures);
        }
        return std::string(text);
    });
}

void RunProgress::clear() {
    line_.clear();
}

}  // namespace host
