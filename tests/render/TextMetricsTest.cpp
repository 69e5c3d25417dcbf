#include <gtest/gtest.h>

#include "platform/Rendering/TextPainter.h"
#include "platform/UIKit/TextMetrics.h"

using namespace platform;

// The platform sizes text without a font library; its estimate must match what the renderer sets,
// or an alert's message would not fit the box made for it.
TEST(TextMetrics, AgreesWithTheRenderersLayout) {
    TextPainter painter;
    struct Case {
        const char* text;
        UIFont font;
        double width;  // 0: one line
    } cases[] = {
        {"Place your face inside the circle", UIFont::systemFont(17), 0},
        {"ZODer", UIFont::boldSystemFont(17), 0},
        {"Slowly turn your head to the left", UIFont::boldSystemFont(21), 0},
        {"ZODer doesn't have permission to use the camera, please change privacy settings",
         UIFont::systemFont(13), 238},
        {"Drehen Sie den Kopf langsam nach links, bitte", UIFont::systemFont(15), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CGSize estimate = TextMetrics::size(c.text, c.font, c.width);
        CGSize set = painter.measure({c.text, c.font, {}, NSTextAlignment::left, 0}, c.width);
        EXPECT_NEAR(estimate.height, set.height, 1) << "the same number of lines";
        if (c.width == 0) {
            EXPECT_NEAR(estimate.width, set.width, 0.02 * set.width + 1);
        }
    }
}
