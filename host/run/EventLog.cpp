#include "host/run/EventLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

// Times this close are one instant: the run's end and the clock went through different sums.
constexpr double kSameInstant = 1e-9;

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

EventLog::EventLog(Clock clock, Listener listener, double end)
    : clock_(std::move(clock)), listener_(std::move(listener)), end_(end) {}

bool EventLog::record(std::string name, Json fields) {
    return recordAt(clock_(), std::move(name), std::move(fields));
}

bool EventLog::recordAt(double t, std::string name, Json fields) {
    // Under the lock, so that the listener sees the events in the order they are stored.
    std::lock_guard lock(mutex_);
    if (closed_ || t > end_ + kSameInstant) return false;
    appendLocked_(t, std::move(name), std::move(fields));
    return true;
}

void EventLog::finish(std::string name, Json fields) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    appendLocked_(std::max(std::min(clock_(), end_), latest_), std::move(name), std::move(fields));
    closed_ = true;
}

void EventLog::appendLocked_(double t, std::string name, Json fields) {
    latest_ = std::max(latest_, t);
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
