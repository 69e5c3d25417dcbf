#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/EventLog.h"
#include "host/run/HostDelegate.h"
#include "lumora/LumoraApi.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace host;

namespace {

std::vector<std::string> names(const EventLog& log) {
    std::vector<std::string> names;
    for (const auto& event : log.events()) names.push_back(event.name);
    return names;
}

}  // namespace

// On a real clock a report can come after the run's end before the run notices it: then it is
// not part of the run, decides nothing, and the end stays the last event, at the run's end.
TEST(HostDelegate, AReportAfterTheRunsEndDecidesNothing) {
    struct Case {
        double reportedAt, noticedAt;  // the report, and the run's look at its outcome
        HostDelegate::Outcome outcome;
        std::vector<std::string> events;
        double endAt;
    } cases[] = {
        {7.7, 7.75, HostDelegate::Outcome::finished, {"finished", "end"}, 7.75},
        {7.8, 7.8, HostDelegate::Outcome::finished, {"finished", "end"}, 7.8},
        {8.04, 8.05, HostDelegate::Outcome::none, {"end"}, 7.8},
    };
    platform::SimulatedEnvironment env;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportedAt);
        double now = c.reportedAt;
        EventLog log([&now] { return now; }, {}, 7.8);
        auto delegate = std::make_shared<HostDelegate>(log);
        auto screen = lumora::LumoraApi::getNewLivenessDetection(
            delegate, lumora::LivenessParameters({}), std::nullopt);
        delegate->screen = screen;

        delegate->livenessDetectionDidFinish(*screen, nullptr, nullptr);
        now = c.noticedAt;
        log.finish("end");
        log.record("aborted");  // after the end: dropped

        EXPECT_EQ(delegate->outcome, c.outcome);
        EXPECT_EQ(names(log), c.events);
        EXPECT_DOUBLE_EQ(log.events().back().t, c.endAt);
    }
}
