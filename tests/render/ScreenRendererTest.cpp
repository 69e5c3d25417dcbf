#include <gtest/gtest.h>

#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

struct Pixel {
    int b, g, r;
    bool operator==(const Pixel&) const = default;
};

Pixel at(const ScreenPicture& picture, double x, double y, double scale = 2) {
    std::size_t i = (std::size_t(y * scale) * picture.width + std::size_t(x * scale)) * 4;
    return {picture.bgra[i], picture.bgra[i + 1], picture.bgra[i + 2]};
}

class ScreenRendererTest : public ::testing::Test {
  protected:
    ScreenPicture draw() { return ScreenRenderer().draw(*ScreenSnapshot::take(*window)); }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
};

}  // namespace

TEST_F(ScreenRendererTest, DrawsTheWindowAndItsViewsBackToFront) {
    window->backgroundColor = UIColor::whiteColor();
    auto red = std::make_shared<UIView>(CGRect{10, 10, 100, 100});
    red->backgroundColor = UIColor::redColor();
    auto blue = std::make_shared<UIView>(CGRect{50, 50, 100, 100});
    blue->backgroundColor = UIColor::blueColor();
    window->addSubview(red);
    window->addSubview(blue);

    ScreenPicture picture = draw();
    ASSERT_EQ(picture.width, 780);
    ASSERT_EQ(picture.height, 1688);
    ASSERT_EQ(picture.bgra.size(), 780u * 1688 * 4);
    EXPECT_EQ(at(picture, 5, 5), (Pixel{255, 255, 255}));
    EXPECT_EQ(at(picture, 20, 20), (Pixel{0, 0, 255}));
    EXPECT_EQ(at(picture, 60, 60), (Pixel{255, 0, 0})) << "the later subview lies on top";
    EXPECT_EQ(picture.bgra[3], 255);
}
