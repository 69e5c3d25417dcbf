#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen/ScreenshotMoments.h"

using namespace host;

namespace {

Event event(double t, const std::string& name, Json fields = Json::object()) {
    return {t, name, std::move(fields)};
}

Event instruction(double t, const std::string& key, const std::string& text) {
    return event(t, "instruction", {{"key", key}, {"text", text}});
}

using Shown = ScreenshotMoments::Shown;

Shown shown(bool still, bool mark, std::optional<std::string> instruction = std::nullopt) {
    Shown shown;
    shown.still = still;
    shown.mark = mark;
    shown.instruction = std::move(instruction);
    return shown;
}

const Shown kStill = shown(true, false), kMoving = shown(false, false), kMark = shown(true, true);
Shown reading(const std::string& text) {
    return shown(true, false, text);
}

}  // namespace

TEST(ScreenshotMomentsTest, NamesEachMomentByTimeAndWhatItShows) {
    struct Case {
        Event heard;
        double now;
        Shown shown;
        std::vector<std::string> due;
    } cases[] = {
        // Too early: the instruction is still fading in.
        {instruction(2.2, "SmileInstruction", "Smile"), 2.3, reading("Smile"), {}},
        {instruction(2.2, "SmileInstruction", "Smile"),
         2.35,
         reading("Smile"),
         {"02.350-instruction-SmileInstruction.png"}},
        // Not yet readable (its panel hidden), or the line shows another text.
        {instruction(2.2, "SmileInstruction", "Smile"), 2.35, kStill, {}},
        {instruction(2.2, "SmileInstruction", "Smile"), 2.35, reading("Stay"), {}},
        // A line without text shows nothing to name a picture after.
        {event(2.2, "instruction", {{"key", nullptr}, {"text", ""}}), 2.35, reading(""), {}},
        // An alert waits until its presentation has ended.
        {event(0.5, "settingsAlert"), 0.5, kMoving, {}},
        {event(0.5, "settingsAlert"), 0.9, kStill, {"00.900-alert.png"}},
        // A passed test while its mark shows; none without it.
        {event(4.125, "testPassed", {{"index", 1}}), 4.125, kMark, {"04.125-passed-1.png"}},
        {event(4.125, "testPassed", {{"index", 2}}), 4.125, kStill, {}},
        // Key names from outside keep only letters and digits.
        {instruction(1, "../x y", "T"), 1.15, reading("T"), {"01.150-instruction-___x_y.png"}},
        {event(1, "presence"), 1, kStill, {}},
    };
    for (const auto& c : cases) {
        ScreenshotMoments moments;
        moments.event(c.heard);
        EXPECT_EQ(moments.due(c.now, c.shown), c.due) << c.heard.name << " at " << c.now;
    }
}

TEST(ScreenshotMomentsTest, EachIsTakenOnceTheFlashWhenItStartsAndTheRestAtTheEndIfTheyShow) {
    ScreenshotMoments moments;
    moments.event(event(1, "testPassed", {{"index", 0}}));
    moments.event(instruction(1, "A", "a"));
    EXPECT_EQ(moments.due(1, kMark), std::vector<std::string>{"01.000-passed-0.png"});
    EXPECT_EQ(moments.due(1, kMark), std::vector<std::string>{});
    Shown flash = reading("a");
    flash.flash = true;
    EXPECT_EQ(moments.due(5, flash),
              (std::vector<std::string>{"05.000-instruction-A.png", "05.000-flash.png"}));
    EXPECT_EQ(moments.due(5.1, flash), std::vector<std::string>{}) << "once per flash";
    // A newer instruction replaces one never read; at the end only what shows is named.
    moments.event(instruction(5.5, "B", "b"));
    moments.event(instruction(5.6, "C", "c"));
    moments.event(event(5.7, "testPassed", {{"index", 1}}));
    moments.event(event(6, "settingsAlert"));
    EXPECT_EQ(moments.end(6.01, reading("c")),
              (std::vector<std::string>{"06.010-instruction-C.png", "06.010-alert.png",
                                        "06.010-end.png"}));
    EXPECT_EQ(ScreenshotMoments::fileName(123.4567, "end"), "123.457-end.png");
}

TEST(ScreenshotMomentsTest, AnInstructionWaitsToShowAloneAndTheEndComesAsTheScreenCloses) {
    ScreenshotMoments moments;
    moments.event(instruction(1, "A", "a"));
    Shown fading = reading("a");
    fading.settled = false;
    EXPECT_EQ(moments.due(1.2, fading), std::vector<std::string>{});
    EXPECT_EQ(moments.due(1.5, reading("a")), std::vector<std::string>{"01.200-instruction-A.png"})
        << "named after the moment it could first be read";
    // One read but replaced before it showed alone gets none.
    moments.event(instruction(2, "B", "b"));
    fading.instruction = "b";
    EXPECT_EQ(moments.due(2.2, fading), std::vector<std::string>{});
    moments.event(instruction(2.5, "C", "c"));
    EXPECT_EQ(moments.due(2.7, reading("c")), std::vector<std::string>{"02.700-instruction-C.png"});
    // The end once, as the screen begins to close, and not again when the run ends.
    Shown closing = kStill;
    closing.closing = true;
    EXPECT_EQ(moments.due(3, closing), std::vector<std::string>{"03.000-end.png"});
    EXPECT_EQ(moments.due(3.1, closing), std::vector<std::string>{});
    EXPECT_EQ(moments.end(3.35, kStill), std::vector<std::string>{});
}
