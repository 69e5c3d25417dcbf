/*
 * Turns run events into pending screenshot moments, and then into PNG file names once the screen
 * shows those moments. event() records at most one pending moment per kind under the mutex, and a
 * newer moment of a kind replaces an older one that has not been named yet. due() is called with
 * what the screen shows at each update. It releases each pending moment whose time has come and
 * that the screen shows, and it names the start of the flash and the start of the closing once
 * each. end() names what shows at the end and empties the rest. A moment is named with the time it
 * first showed, kept in since, so a picture taken later still sorts at that time.
 */
#include "host/screen/ScreenshotMoments.h"

#include <cstdio>

namespace host {
namespace {

// Event fields taken into a name keep only what a file name can hold everywhere.
std::string namePart(const Json& value) {
    // A string is taken without its quotes, and any other JSON value goes through its dump, so
    // index 3 gives "3" and a null gives "null".
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    std::string part;
    for (char c : text) {
        // Only ASCII letters and digits pass; every other byte, each byte of a multibyte character
        // included, becomes an underscore, so "Smile Instruction!" becomes "Smile_Instruction_".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        part += plain ? c : '_';
    }
    return part;
}

}  // namespace

void ScreenshotMoments::event(const Event& event) {
    std::optional<Pending> heard;
    if (event.name == "instruction") {
        // A missing key reads as null, so the moment is the bare "instruction". A missing or
        // non-string text leaves text empty, which shows_() never matches, so such an instruction
        // is never named.
        const Json& key = event.fields.value("key", Json(nullptr));
        const Json& text = event.fields.value("text", Json(""));
        std::string moment = key.is_string() ? "instruction-" + namePart(key) : "instruction";
        // The moment is due only after the label's fade-in, so an instruction heard at t = 2.2 is
        // due at 2.35.
        heard = Pending{Kind::instruction,
                        event.t + kInstructionFadeIn,
                        moment,
                        text.is_string() ? text.get<std::string>() : "",
                        {}};
    } else if (event.name == "settingsAlert") {
        heard = Pending{Kind::alert, event.t, "alert", {}, {}};
    } else if (event.name == "testPassed") {
        // A missing index reads as 0, which names the moment passed-0.
        heard = Pending{
            Kind::passed, event.t, "passed-" + namePart(event.fields.value("index", 0)), {}, {}};
    }
    // Events with any other name set no moment.
    if (!heard) return;
    std::lock_guard lock(mutex_);
    // A newer moment of the same kind replaces one whose picture has not come yet.
    std::erase_if(pending_, [&](const Pending& pending) { return pending.kind == heard->kind; });
    pending_.push_back(std::move(*heard));
}

bool ScreenshotMoments::shows_(const Pending& pending, const Shown& shown) {
    switch (pending.kind) {
        case Kind::instruction:
            // An instruction matches only when the label shows exactly its text, so a newer text
            // on the label leaves it unmatched.
            return !pending.text.empty() && shown.instruction == pending.text;
        case Kind::alert:
            return shown.still;
        case Kind::passed:
            return shown.mark;
    }
    return false;
}

std::vector<std::string> ScreenshotMoments::due(double now, const Shown& shown) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Small margin: the moment and the run's clock come from sums that may round apart.
    constexpr double kMargin = 1e-6;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A moment stays pending while its time has not come or the screen does not show it. since
        // records the first call that saw it showing, even when an instruction then has to wait
        // for settled.
        bool showing = it->at <= now + kMargin && shows_(*it, shown);
        if (showing && !it->since) it->since = now;
        // An instruction's picture waits for it to show alone, under the name of its first
        // readable moment.
        if (showing && (it->kind != Kind::instruction || shown.settled)) {
            // The name uses since, so an instruction that is readable at 2.35 but settles at 2.6
            // is taken at 2.6 and named 02.350-instruction-....
            names.push_back(name_(*it, now));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // The flash is named on each change from hidden to shown; flashShowed_ keeps the state from
    // the last call.
    if (shown.flash && !flashShowed_) names.push_back(fileName(now, "flash"));
    flashShowed_ = shown.flash;
    // The end is named once: endTaken_ stays set, so end() adds no second end picture.
    if (shown.closing && !endTaken_) names.push_back(fileName(now, "end"));
    endTaken_ |= shown.closing;
    return names;
}

std::vector<std::string> ScreenshotMoments::end(double now, const Shown& shown) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Pending moments the screen does not show now are dropped without a name, and an instruction
    // that shows is named here even when it has not settled.
    for (const auto& pending : pending_) {
        if (shows_(pending, shown)) names.push_back(name_(pending, now));
    }
    pending_.clear();
    if (!endTaken_) names.push_back(fileName(now, "end"));
    endTaken_ = true;
    return names;
}

std::string ScreenshotMoments::name_(const Pending& pending, double now) {
    return fileName(pending.since.value_or(now), pending.moment);
}

std::string ScreenshotMoments::fileName(double t, const std::string& moment) {
    char time[32];
    // Negative times clamp to 0. A field six wide with three decimals pads with zeros, so 2.35
    // gives "02.350" and 12.5 gives "12.500".
    std::snprintf(time, sizeof time, "%06.3f", t < 0 ? 0 : t);
    return std::string(time) + "-" + moment + ".png";
}

}  // namespace host
