#pragma once

#include <functional>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host {

// JSON that keeps its members in the order they were added.
using Json = nlohmann::ordered_json;

// One thing that happened during a run, at `t` seconds since the screen was presented.
struct Event {
    double t = 0;
    std::string name;
    Json fields = Json::object();  // further members, in order

    // {"t": …, "event": name, …fields}
    Json toJSON() const;
    // One line of the readable timeline: the time, the name and the fields.
    std::string readable() const;
};

// The run's events, recorded from any thread. Each is stamped with the clock (seconds since the
// presentation) unless it brings its own time, and handed to the listener as it is recorded.
// The run ends at `end` at the latest: what happens later is not part of it, even when it comes
// before the run has noticed its end (a real clock runs on while a block runs).
class EventLog {
  public:
    using Clock = std::function<double()>;
    using Listener = std::function<void(const Event&)>;

    explicit EventLog(Clock clock, Listener listener = {},
                      double end = std::numeric_limits<double>::infinity());

    // Whether the event is part of the run: false once the log is closed or after its end.
    bool record(std::string name, Json fields = Json::object());
    bool recordAt(double t, std::string name, Json fields = Json::object());

    // Records the run's last event, now or at its end if that came first but never before an
    // event already recorded, and closes the log in the same step.
    void finish(std::string name, Json fields = Json::object());
    // From now on records are dropped: what follows is not part of the run.
    void close();

    double now() const { return clock_(); }
    // Every event so far in time order (those at one instant in recording order).
    std::vector<Event> events() const;

  private:
    // Appends the event and hands it to the listener; the lock is held.
    void appendLocked_(double t, std::string name, Json fields);

    const Clock clock_;
    const Listener listener_;
    const double end_;
    double latest_ = -std::numeric_limits<double>::infinity();  // of the events recorded
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    bool closed_ = false;
};

}  // namespace host
