/*
 * Checks CGPath::contains under both the even-odd and the winding fill rule for a 100 × 100 square
 * built with UIBezierPath, with a circle or arc about (50, 50) added as a second subpath. Every
 * case gives the expected answer for both rules.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGPath.h"
#include "platform/UIKit/UIBezierPath.h"

using namespace platform;

TEST(CGPath, FillRulesDecideWhatOverlappingSubpathsCover) {
    constexpr double pi = std::numbers::pi;
    // A 100 × 100 square with a circle of radius 20 about (50, 50).
    auto squareWithCircle = [](bool clockwise, double start, double end) {
        UIBezierPath path(CGRect(0, 0, 100, 100));
        path.addArc({50, 50}, 20, start, end, clockwise);
        return path.cgPath;
    };
    struct Case {
        std::string name;
        CGPath path;
        CGPoint point;
        bool evenOdd;
        bool winding;
    };
    // Both loops of a clockwise full circle wind the same way, so a point inside the circle has a
    // count of 2: winding fills it and even-odd leaves a hole. (70, 50) lies exactly on the radius
    // and counts as inside. A counter-clockwise circle sums to 0 with the square. For three
    // quarters, (62, 38) is within 17 of the centre, but x − y = 24 exceeds the chord's x − y = 20
    // from (50, 30) to (70, 50), so it lies outside the arc's region.
    const std::vector<Case> cases = {
        {"hole centre", squareWithCircle(true, 0, 2 * pi), {50, 50}, false, true},
        {"hole edge", squareWithCircle(true, 0, 2 * pi), {70, 50}, false, true},
        {"outside the hole", squareWithCircle(true, 0, 2 * pi), {71, 50}, true, true},
        {"outside the square", squareWithCircle(true, 0, 2 * pi), {101, 50}, false, false},
        {"counter-clockwise circle cancels",
         squareWithCircle(false, 0, -2 * pi),
         {50, 50},
         false,
         false},
        // Half a turn clockwise from 0 (the lower half on screen), closed by its chord.
        {"inside the half disc", squareWithCircle(true, 0, pi), {50, 60}, false, true},
        {"beyond the chord", squareWithCircle(true, 0, pi), {50, 40}, true, true},
        {"three quarters, far side", squareWithCircle(true, 0, 1.5 * pi), {40, 45}, false, true},
        {"three quarters, cut corner", squareWithCircle(true, 0, 1.5 * pi), {62, 38}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path.contains(c.point, CGPathFillRule::evenOdd), c.evenOdd) << c.name;
        EXPECT_EQ(c.path.contains(c.point, CGPathFillRule::winding), c.winding) << c.name;
    }
}
