#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen/ScreenshotMoments.h"

using namespace host;

namespace {

Event event(double t, const std::string& name, Json fields = Json::object()) {
    return {t, name, std::move(fields)};
}

}  // namespace

TEST(ScreenshotMomentsTest, NamesEachMomentByTimeAndWhatHappened) {
    struct Case {
        Event heard;
        double now;
        bool still;
        std::vector<std::string> due;
    } cases[] = {
        // Too early: the instruction is still fading in.
        {event(2.2, "instruction", {{"key", "SmileInstruction"}}), 2.3, true, {}},
        {event(2.2, "instruction", {{"key", "SmileInstruction"}}),
         2.35,
         true,
         {"02.350-instruction-SmileInstruction.png"}},
        {event(2.2, "instruction", {{"key", nullptr}, {"text", ""}}),
         2.35,
         true,
         {"02.350-instruction.png"}},
        // An alert waits until its presentation has ended.
        {event(0.5, "settingsAlert"), 0.5, false, {}},
        {event(0.5, "settingsAlert"), 0.9, true, {"00.900-alert.png"}},
        {event(4.125, "testPassed", {{"index", 1}}), 4.125, false, {"04.125-passed-1.png"}},
        // Key names from outside keep only letters and digits.
        {event(1, "instruction", {{"key", "../x y"}}),
         1.15,
         true,
         {"01.150-instruction-___x_y.png"}},
        {event(1, "presence"), 1, true, {}},
    };
    for (const auto& c : cases) {
        ScreenshotMoments moments;
        moments.event(c.heard);
        EXPECT_EQ(moments.due(c.now, c.still, false), c.due) << c.heard.name << " at " << c.now;
    }
}

TEST(ScreenshotMomentsTest, EachIsTakenOnceTheFlashWhenItStartsAndTheRestAtTheEnd) {
    ScreenshotMoments moments;
    moments.event(event(1, "testPassed", {{"index", 0}}));
    moments.event(event(1, "instruction", {{"key", "A"}}));
    EXPECT_EQ(moments.due(1, true, false), std::vector<std::string>{"01.000-passed-0.png"});
    EXPECT_EQ(moments.due(1, true, false), std::vector<std::string>{});
    EXPECT_EQ(moments.due(5, true, true),
              (std::vector<std::string>{"05.000-instruction-A.png", "05.000-flash.png"}));
    EXPECT_EQ(moments.due(5.1, true, true), std::vector<std::string>{}) << "once per flash";
    moments.event(event(6, "settingsAlert"));
    EXPECT_EQ(moments.end(6.01), (std::vector<std::string>{"06.010-alert.png", "06.010-end.png"}));
    EXPECT_EQ(ScreenshotMoments::fileName(123.4567, "end"), "123.457-end.png");
}
