#include "host/screen/ScreenshotMoments.h"

#include <cstdio>

namespace host {
namespace {

// Event fields taken into a name keep only what a file name can hold everywhere.
std::string namePart(const Json& value) {
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    std::string part;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        part += plain ? c : '_';
    }
    return part;
}

}  // namespace

void ScreenshotMoments::event(const Event& event) {
    std::lock_guard lock(mutex_);
    if (event.name == "instruction") {
        const Json& key = event.fields.value("key", Json(nullptr));
        std::string moment = key.is_string() ? "instruction-" + namePart(key) : "instruction";
        pending_.push_back({event.t + kInstructionFadeIn, false, moment});
    } else if (event.name == "settingsAlert") {
        pending_.push_back({event.t, true, "alert"});
    } else if (event.name == "testPassed") {
        pending_.push_back({event.t, false, "passed-" + namePart(event.fields.value("index", 0))});
    }
}

std::vector<std::string> ScreenshotMoments::due(double now, bool still, bool flashShows) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Small margin: the moment and the run's clock come from sums that may round apart.
    constexpr double kMargin = 1e-6;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at <= now + kMargin && (still || !it->waitsForStill)) {
            names.push_back(fileName(now, it->moment));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (flashShows && !flashShowed_) names.push_back(fileName(now, "flash"));
    flashShowed_ = flashShows;
    return names;
}

std::vector<std::string> ScreenshotMoments::end(double now) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& pending : pending_) names.push_back(fileName(now, pending.moment));
    pending_.clear();
    names.push_back(fileName(now, "end"));
    return names;
}

std::string ScreenshotMoments::fileName(double t, const std::string& moment) {
    char time[32];
    std::snprintf(time, sizeof time, "%06.3f", t < 0 ? 0 : t);
    return std::string(time) + "-" + moment + ".png";
}

}  // namespace host
