#include "host/EventLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

// Times to the microsecond, so that the output does not show the clock's rounding noise.
double rounded(double t) {
    return std::round(t * 1e6) / 1e6;
}

}  // namespace

Json Event::toJSON() const {
    Json object = Json::object();
    object["t"] = t;
    object["event"] = name;
    for (const auto& [key, value] : fields.items()) object[key] = value;
    return object;
}

std::string Event::readable() const {
    char time[32];
    std::snprintf(time, sizeof time, "%9.3f  ", t);
    std::string line = time + name;
    for (const auto& [key, value] : fields.items()) {
        line += "  " + key + "=" + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return line;
}

EventLog::EventLog(Clock clock, Listener listener)
    : clock_(std::move(clock)), listener_(std::move(listener)) {}

void EventLog::record(std::string name, Json fields) {
    recordAt(clock_(), std::move(name), std::move(fields));
}

void EventLog::recordAt(double t, std::string name, Json fields) {
    // Under the lock, so that the listener sees the events in the order they are stored.
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back({rounded(t), std::move(name), std::move(fields)});
    if (listener_) listener_(events_.back());
}

void EventLog::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::vector<Event> EventLog::events() const {
    std::lock_guard lock(mutex_);
    auto sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Event& a, const Event& b) { return a.t < b.t; });
    return sorted;
}

}  // namespace host
