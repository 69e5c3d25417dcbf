#pragma once

#include <functional>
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
class EventLog {
  public:
    using Clock = std::function<double()>;
    using Listener = std::function<void(const Event&)>;

    explicit EventLog(Clock clock, Listener listener = {});

    void record(std::string name, Json fields = Json::object());
    void recordAt(double t, std::string name, Json fields = Json::object());

    // From now on records are dropped: what follows is not part of the run.
    void close();

    double now() const { return clock_(); }
    // Every event so far in time order (those at one instant in recording order).
    std::vector<Event> events() const;

  private:
    const Clock clock_;
    const Listener listener_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    bool closed_ = false;
};

}  // namespace host
