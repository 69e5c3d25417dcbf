#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "host/run/CaptureScreen.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "lumora/ViewsAndControllers/CircleFrameView.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/AVFoundation/AVLayerVideoGravity.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Environment.h"
#include "platform/QuartzCore/CAShapeLayer.h"
#include "platform/Rendering/CameraPicture.h"
#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/PNGEncoder.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIProgressView.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

// Plays an example in virtual time and hands the window to `look` at each of `times` (seconds of
// the scenario), on the main thread.
void playExample(const std::string& example, const std::vector<double>& times,
                 const std::function<void(std::size_t, UIWindow&)>& look) {
    auto parsed =
        host::ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/" + example + ".json");
    ASSERT_TRUE(parsed.scenario) << parsed.error;
    bool scheduled = false;
    host::RunOptions options;
    options.seed = 1;
    options.progress = [&](double now, long) {
        if (scheduled) return;
        scheduled = true;
        for (std::size_t i = 0; i < times.size(); ++i) {
            Environment::current().runtime().main().post(
                [&look, i] {
                    auto windows = UIWindow::visibleWindows();
                    if (!windows.empty()) look(i, *windows.back());
                },
                times[i] - now);
        }
    };
    host::ScenarioRunner::run(*parsed.scenario, options);
}

std::shared_ptr<const CGImage> readPNG(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string fault;
    return bytes.empty() ? nullptr : PNGDecoder::decode(bytes, fault);
}

void writePNG(const std::filesystem::path& path, const CGImage& image) {
    auto bytes = PNGEncoder::encode(image);
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

// The share of 8 × 8 blocks whose mean colour differs by more than 24 in a channel: blurred
// enough that a font or rounding change moves few blocks, while a missing view (even one line of
// text) moves more than the budget allows.
double differingBlocks(const CGImage& a, const CGImage& b) {
    constexpr int kBlock = 8;
    int blocks = 0, differing = 0;
    for (int by = 0; by + kBlock <= a.height(); by += kBlock) {
        for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
            int sum[2][3] = {};
            for (int y = by; y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sum[0][c] += a.row(y)[x * 4 + c];
                        sum[1][c] += b.row(y)[x * 4 + c];
                    }
                }
            }
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs |= std::abs(sum[0][c] - sum[1][c]) > 24 * kBlock * kBlock;
            }
            ++blocks;
            differing += differs;
        }
    }
    return double(differing) / blocks;
}

// The label of the tree that shows `text`.
UILabel* findLabel(UIView& view, const std::string& text) {
    if (auto* label = dynamic_cast<UILabel*>(&view); label && label->text == text) return label;
    for (const auto& subview : view.subviews()) {
        if (auto* found = findLabel(*subview, text)) return found;
    }
    return nullptr;
}

constexpr double kDifferingBudget = 0.0025;

struct Moment {
    const char* picture;
    const char* example;
    double time;
    // A label to leave out in a second picture, which must then not match.
    const char* missingLabel = nullptr;
};

// About six moments of the examples, drawn at scale 1 and compared with the pictures committed
// in golden/. LUMORA_UPDATE_GOLDEN=1 writes them anew (look at them before committing).
const Moment kMoments[] = {
    {"no-face", "smile-and-left-turn", 1.5, "No face in view"},  // the window before a face
    {"face-to-circle", "smile-and-left-turn", 2.45},  // the overlay fades in around the face
    {"smile-progress", "smile-and-left-turn", 3.5, "Smile and keep smiling"},
    {"passed-test", "smile-and-left-turn", 4.4},
    {"flash", "smile-and-left-turn", 10.0},
    {"end", "smile-and-left-turn", 10.6},
    {"permission-alert", "denied-camera", 0.8},
};

}  // namespace

TEST(ExamplePictures, MatchTheCommittedPictures) {
    const bool update = std::getenv("LUMORA_UPDATE_GOLDEN") != nullptr;
    ScreenRenderer renderer(1);
    for (std::string example : {"smile-and-left-turn", "denied-camera"}) {
        std::vector<const Moment*> moments;
        std::vector<double> times;
        for (const auto& moment : kMoments) {
            if (moment.example != example) continue;
            moments.push_back(&moment);
            times.push_back(moment.time);
        }
        std::vector<std::shared_ptr<const CGImage>> drawn(moments.size()), without(moments.size());
        auto draw = [&renderer](UIWindow& window) {
            ScreenPicture picture = renderer.draw(*ScreenSnapshot::take(window));
            return CGImage::make(picture.width, picture.height,
                                 {picture.bgra.begin(), picture.bgra.end()});
        };
        playExample(example, times, [&](std::size_t i, UIWindow& window) {
            drawn[i] = draw(window);
            if (!moments[i]->missingLabel) return;
            UILabel* label = findLabel(window, moments[i]->missingLabel);
            ASSERT_NE(label, nullptr) << moments[i]->missingLabel;
            label->isHidden = true;
            without[i] = draw(window);
            label->isHidden = false;
        });
        for (std::size_t i = 0; i < moments.size(); ++i) {
            SCOPED_TRACE(moments[i]->picture);
            ASSERT_TRUE(drawn[i]) << "the moment was not reached";
            auto path = std::filesystem::path(LUMORA_RENDER_GOLDEN_DIR) /
                        (std::string(moments[i]->picture) + ".png");
            if (update) writePNG(path, *drawn[i]);
            auto golden = readPNG(path);
            ASSERT_TRUE(golden) << "no picture at " << path;
            ASSERT_EQ(golden->width(), drawn[i]->width());
            ASSERT_EQ(golden->height(), drawn[i]->height());
            EXPECT_LT(differingBlocks(*golden, *drawn[i]), kDifferingBudget);
            if (without[i]) {
                EXPECT_GT(differingBlocks(*golden, *without[i]), kDifferingBudget)
                    << "a picture without the label '" << moments[i]->missingLabel << "' matches";
            }
        }
    }
}

namespace {

// Intervals of scenario time, sampled every 1/60 s.
struct Span {
    double begin, end;
    double length() const { return end - begin; }
};

std::vector<Span> spans(const std::vector<double>& times, const std::vector<bool>& on) {
    std::vector<Span> found;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!on[i]) continue;
        if (i == 0 || !on[i - 1]) found.push_back({times[i], times[i]});
        found.back().end = times[i];
    }
    return found;
}

// What a view shows of itself at `time`: its presentation alpha, 0 when it is hidden.
double shownAlpha(const UIView& view, double time) {
    return view.isHidden ? 0 : view.presentationAlpha(time);
}

}  // namespace

TEST(ExamplePictures, ThePassedMarkTheFlashAndTheInstructionsShowOverTime) {
    std::vector<double> times;
    for (int i = 0; i < 12 * 60; ++i) times.push_back(i / 60.0);
    std::vector<double> mark(times.size()), flash(times.size()), instruction(times.size());
    playExample("smile-and-left-turn", times, [&](std::size_t i, UIWindow& window) {
        auto screen = window.topViewController();
        if (!screen) return;
        double now = monotonicTime();
        if (auto view = screen->outlet("correctImage")) mark[i] = shownAlpha(*view, now);
        if (auto view = screen->outlet("customFlashView")) flash[i] = shownAlpha(*view, now);
        if (auto view = screen->outlet("instructionsLabel"))
            instruction[i] = shownAlpha(*view, now);
    });
    auto above = [](const std::vector<double>& values, double level) {
        std::vector<bool> on;
        for (double value : values) on.push_back(value > level);
        return on;
    };
    // The mark shows at 0.9 and fades out over 0.7 s after the smile and the head turn passed
    // (at 4.20 and 7.94 s; the photo's pass shows the flash instead).
    auto marks = spans(times, above(mark, 1e-6));
    ASSERT_EQ(marks.size(), 2u);
    const double passed[] = {4.2033, 7.9367};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_NEAR(marks[i].begin, passed[i], 0.05);
        EXPECT_NEAR(marks[i].length(), 0.7, 0.05) << marks[i].begin;
    }
    EXPECT_NEAR(*std::max_element(mark.begin(), mark.end()), 0.9, 0.05);
    // The flash shows once, for its second.
    auto flashes = spans(times, above(flash, 1e-6));
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_NEAR(flashes[0].length(), 1.0, 0.05);
    // Each new instruction: the label fades out over 0.15 s and in over 0.15 s.
    auto dips = spans(times, above(instruction, 0.99));
    ASSERT_GE(dips.size(), 3u);
    for (std::size_t i = 1; i < dips.size(); ++i) {
        double gap = dips[i].begin - dips[i - 1].end;
        EXPECT_NEAR(gap, 0.3, 0.05) << "between " << dips[i - 1].end << " and " << dips[i].begin;
    }
    EXPECT_TRUE(std::any_of(instruction.begin(), instruction.end(), [](double a) {
        return a > 0.2 && a < 0.8;
    })) << "the label shows in between";
}

namespace {

// A pixel's relative luminance (sRGB), 0 to 1.
double luminance(const ScreenPicture& picture, int x, int y) {
    const std::uint8_t* p = &picture.bgra[(std::size_t(y) * picture.width + x) * 4];
    auto linear = [](std::uint8_t level) {
        double c = level / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p[2]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[0]);
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The mean luminance of the points in `area` (scale 1).
double meanLuminance(const ScreenPicture& picture, const CGRect& area) {
    double sum = 0;
    int count = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x, ++count) {
            sum += luminance(picture, x, y);
        }
    }
    return sum / count;
}

// A view's frame in the window's coordinates.
CGRect inWindow(const UIView& view) {
    return {view.convert({0, 0}, nullptr), view.frame().size};
}

// How much of a view shows at `time`: its presentation alpha and its superviews', 0 when it or
// one of them is hidden.
double shownInWindow(const UIView& view, double time) {
    double alpha = 1;
    for (const UIView* v = &view; v; v = v->superview().get()) alpha *= shownAlpha(*v, time);
    return alpha;
}

ScreenPicture drawAtScale1(UIWindow& window) {
    return ScreenRenderer(1).draw(*ScreenSnapshot::take(window));
}

}  // namespace

// When the face is found, the no-face look's dark panel clears in 0.3 s while the overlay darkens
// the surround in 0.6 s: the camera picture outside the ring must darken steadily, never flash
// brighter in between.
TEST(ExamplePictures, OutsideTheRingThePictureNeverBrightensAsTheFaceIsFound) {
    std::vector<double> times;
    for (int i = 0; i < 3 * 60; ++i) times.push_back(i / 60.0);
    std::vector<double> level(times.size(), -1);
    std::vector<bool> crossFading(times.size());
    // Beside the ring, above the preview's lower edge and clear of every text.
    const CGRect outside[] = {{6, 236, 8, 8}, {6, 700, 8, 8}, {376, 300, 8, 8}};
    playExample("smile-and-left-turn", times, [&](std::size_t i, UIWindow& window) {
        auto screen = host::CaptureScreen::of(window);
        if (!screen) return;
        crossFading[i] = screen->faceState ==
                         lumora::LivenessDetectionViewController::FaceFeedbackState::ANIMATING;
        auto picture = drawAtScale1(window);
        level[i] = 0;
        for (const auto& area : outside) level[i] += meanLuminance(picture, area) / 3;
    });
    auto fade = std::find(crossFading.begin(), crossFading.end(), true);
    ASSERT_NE(fade, crossFading.end()) << "no cross-fade";
    std::size_t start = std::size_t(fade - crossFading.begin());
    ASSERT_GT(start, 0u);
    // Through the cross-fade and a little after it.
    for (std::size_t i = start; i < std::min(times.size(), start + 50); ++i) {
        EXPECT_LE(level[i], level[i - 1] + 0.002) << "brighter at " << times[i];
    }
    EXPECT_LT(level[start + 45], level[start - 1]) << "the face look is the darker";
}

// "Done, thank you" comes with the white flash; it must stay readable (4.5:1 against what is
// behind it) from the moment it has faded in until it fades out with the preview.
TEST(ExamplePictures, TheSuccessTextCanBeReadThroughTheFlash) {
    std::vector<double> times;
    for (int i = 9 * 60; i < 12 * 60; ++i) times.push_back(i / 60.0);
    const std::string success = "Done, thank you";
    std::vector<double> readable;
    double worst = INFINITY;
    playExample("smile-and-left-turn", times, [&](std::size_t i, UIWindow& window) {
        auto screen = host::CaptureScreen::of(window);
        auto label = screen ? screen->instructionsLabel.lock() : nullptr;
        if (!label || label->text != success || window.isTransitioning()) return;
        if (shownInWindow(*label, monotonicTime()) < 0.999) return;
        auto picture = drawAtScale1(window);
        CGRect box = inWindow(*label);
        double text = 0;
        for (int y = int(box.minY()); y < int(box.maxY()); ++y) {
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
                text = std::max(text, luminance(picture, x, y));
            }
        }
        // The label's text is centred: its ends show what is behind it.
        double behind = luminance(picture, int(box.minX()) + 2, int(box.midY()));
        worst = std::min(worst, contrast(text, behind));
        readable.push_back(times[i]);
    });
    ASSERT_FALSE(readable.empty()) << "the success text never showed whole";
    EXPECT_GE(worst, 4.5);
    // From the end of its own fades (0.3 s into the 1.0 s flash) to the end of the flash.
    EXPECT_GE(readable.back() - readable.front(), 0.65);
}

// On a 390 × 844-point phone the top 47 points are the status bar's and the bottom 34 the home
// indicator's: every control and text keeps clear of them. The instruction panel lies whole on
// the camera picture, and the close button shows as a button on the black band.
TEST(ExamplePictures, ControlsAndTextsKeepToTheSafeArea) {
    constexpr double kTop = 47, kBottom = 844 - 34;
    struct Look {
        const char* example;
        double time;
    };
    for (const Look& look : {Look{"smile-and-left-turn", 0.3}, Look{"smile-and-left-turn", 3.5},
                             Look{"denied-camera", 0.8}}) {
        SCOPED_TRACE(std::string(look.example) + " at " + std::to_string(look.time));
        int checked = 0;
        playExample(look.example, {look.time}, [&](std::size_t, UIWindow& window) {
            double now = monotonicTime();
            std::function<void(UIView&)> visit = [&](UIView& view) {
                if (shownInWindow(view, now) <= 0.01) return;
                bool control = dynamic_cast<UILabel*>(&view) || dynamic_cast<UIButton*>(&view) ||
                               dynamic_cast<UIProgressView*>(&view);
                if (control) {
                    CGRect frame = inWindow(view);
                    EXPECT_GE(frame.minY(), kTop) << frame.minX() << ", " << frame.minY();
                    EXPECT_LE(frame.maxY(), kBottom) << frame.minX() << ", " << frame.minY();
                    ++checked;
                }
                for (const auto& subview : view.subviews()) visit(*subview);
            };
            visit(window);
            auto screen = host::CaptureScreen::of(window);
            if (!screen || look.time < 1) return;
            // The camera picture's band, as the preview fits the camera's frame.
            auto preview = screen->previewView.lock();
            auto shot = ScreenSnapshot::take(window);
            std::function<const ViewSnapshot*(const ViewSnapshot&)> camera =
                [&](const ViewSnapshot& v) -> const ViewSnapshot* {
                if (v.camera) return &v;
                for (const auto& s : v.subviews)
                    if (auto* found = camera(s)) return found;
                return nullptr;
            };
            const ViewSnapshot* filmed = camera(shot->root());
            ASSERT_TRUE(preview && filmed);
            CGRect band = fitPicture(inWindow(*preview), CameraPicture::shownSize(*filmed->camera),
                                     filmed->camera->gravity);
            CGRect panel = inWindow(*screen->instructionsLabel.lock()->superview());
            EXPECT_GE(panel.minY(), band.minY()) << "the panel's top corners on the picture";
            EXPECT_LE(panel.maxY(), band.maxY());
            // The close button's disc stands out from what is beside it on the band.
            auto picture = drawAtScale1(window);
            CGRect button = inWindow(*screen->closeButton.lock());
            int y = int(std::max(button.minY() + 10, kTop));
            double inside = luminance(picture, int(button.minX()) + 8, y);
            double beside = luminance(picture, int(button.minX()) - 4, y);
            EXPECT_GE(contrast(inside, beside), 1.5) << "the close button shows as a button";
        });
        EXPECT_GT(checked, 0);
    }
}

// The screen as the video and the screenshots draw it (scale 2): every pixel opaque, as the
// picture promises (the camera picture inside the ring's hole too).
TEST(ExamplePictures, TheScreenIsOpaque) {
    ScreenPicture picture;
    playExample("smile-and-left-turn", {3.5}, [&](std::size_t, UIWindow& window) {
        picture = ScreenRenderer(2).draw(*ScreenSnapshot::take(window));
    });
    ASSERT_FALSE(picture.bgra.empty());
    int translucent = 0;
    for (std::size_t i = 3; i < picture.bgra.size(); i += 4) translucent += picture.bgra[i] != 255;
    EXPECT_EQ(translucent, 0) << "pixels with alpha below 255";
}

namespace {

// A pixel's grey level, 0 to 255 (Rec. 709 weights on the stored values).
double grey(const ScreenPicture& picture, int x, int y) {
    const std::uint8_t* p = &picture.bgra[(std::size_t(y) * picture.width + x) * 4];
    return 0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0];
}

// Draws the window at scale 2 with `hidden` left out (those that show), as the video does.
ScreenPicture drawWithout(UIWindow& window, const std::vector<std::shared_ptr<UIView>>& hidden) {
    std::vector<std::shared_ptr<UIView>> hid;
    for (const auto& view : hidden) {
        if (!view || view->isHidden) continue;
        view->isHidden = true;
        hid.push_back(view);
    }
    auto picture = ScreenRenderer(2).draw(*ScreenSnapshot::take(window));
    for (const auto& view : hid) view->isHidden = false;
    return picture;
}

// The circles of the capture screen's looks, in device pixels at scale 2: the no-face look's
// dark disc, and the overlay's ring and the hole inside it.
struct Circles {
    CGPoint center;
    double disc, ring, hole;
};

Circles circlesOf(const lumora::LivenessDetectionViewController& screen) {
    auto disc = screen.noFaceView.lock();
    const auto& ring = screen.circleFrame->subviews().front();
    CGRect ringFrame = inWindow(*ring);
    auto mask = std::dynamic_pointer_cast<CAShapeLayer>(screen.circleFrame->layer()->mask);
    double hole = 0;
    for (const auto& sub : mask->path->subpaths) {
        if (sub.kind == CGPath::Subpath::Kind::arc) hole = sub.arc.radius;
    }
    return {{2 * ringFrame.midX(), 2 * ringFrame.midY()},
            disc->frame().width(),  // the radius of a disc of twice its size
            ringFrame.width(),
            2 * hole};
}

// Along rays from `center`: how much lighter than both sides the pixels are that an edge at
// `radius` (device pixels) runs through, at the worst ray. A light hairline shows as a positive
// value; a clean edge, whatever lies on either side, as about 0.
double hairline(const ScreenPicture& picture, CGPoint center, double radius) {
    double worst = -255;
    for (int step = 0; step < 720; ++step) {
        double angle = step * std::numbers::pi / 360;
        auto at = [&](double d) {
            return grey(picture, int(std::floor(center.x + d * std::cos(angle))),
                        int(std::floor(center.y + d * std::sin(angle))));
        };
        double edge = 0, sides = 0;
        for (double d = radius - 1.5; d <= radius + 1.5; d += 0.25) edge = std::max(edge, at(d));
        for (double d : {4.0, 5.0, 6.0}) sides = std::max({sides, at(radius - d), at(radius + d)});
        worst = std::max(worst, edge - sides);
    }
    return worst;
}

}  // namespace

// Where the dark edges of the looks meet the picture or each other, no light ring may circle the
// window: at the no-face look's disc, at the ring's edges with the face found, and in between.
TEST(ExamplePictures, NoLightHairlineCirclesTheWindow) {
    using State = lumora::LivenessDetectionViewController::FaceFeedbackState;
    std::vector<double> times;
    for (int i = 10; i <= 36; ++i) times.push_back(i / 10.0);
    std::map<State, double> worst;
    playExample("smile-and-left-turn", times, [&](std::size_t, UIWindow& window) {
        auto screen = host::CaptureScreen::of(window);
        if (!screen || !screen->circleFrame) return;
        // Once the picture has faded in; the brackets' corners are no edge of the window.
        auto preview = screen->previewView.lock();
        if (preview->presentationAlpha(monotonicTime()) < 1) return;
        auto picture = drawWithout(window, {screen->faceSquareFrame.lock()});
        Circles circles = circlesOf(*screen);
        double& found = worst.try_emplace(screen->faceState, -255).first->second;
        for (double radius : {circles.disc, circles.ring, circles.hole}) {
            found = std::max(found, hairline(picture, circles.center, radius));
        }
    });
    ASSERT_EQ(worst.size(), 3u) << "the no-face look, the cross-fade and the face look";
    for (const auto& [state, lighter] : worst) {
        EXPECT_LE(lighter, 3) << lumora::LivenessDetectionViewController::rawValue(state);
    }
}

// Before a face is found the window is seen: the picture around the no-face look's dark disc is
// brighter than inside it. Once found, the overlay's black at 0.9 lets a tenth of the camera
// picture through outside the ring, and the hole shows the picture as it is.
TEST(ExamplePictures, TheSurroundDarkensOnlyAsTheOverlayDoes) {
    struct Look {
        double time;
        bool faceFound;
    } looks[] = {{1.5, false}, {3.5, true}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.time);
        bool seen = false;
        playExample("smile-and-left-turn", {look.time}, [&](std::size_t, UIWindow& window) {
            auto screen = host::CaptureScreen::of(window);
            ASSERT_TRUE(screen && screen->circleFrame);
            ASSERT_EQ(screen->faceState ==
                          lumora::LivenessDetectionViewController::FaceFeedbackState::HAS_FACE,
                      look.faceFound);
            seen = true;
            auto preview = screen->previewView.lock();
            auto picture = drawWithout(window, {screen->faceSquareFrame.lock()});
            // The camera picture alone.
            std::vector<std::shared_ptr<UIView>> others = preview->subviews();
            for (const auto& view : screen->view()->subviews()) {
                if (view != preview) others.push_back(view);
            }
            auto bare = drawWithout(window, others);
            Circles circles = circlesOf(*screen);
            // Leave out the texts and the close button, and the bars beside the picture (black in
            // both).
            std::vector<CGRect> controls;
            for (const auto& view : std::vector<std::shared_ptr<UIView>>{
                     screen->instructionsLabel.lock()->superview(),
                     screen->noFaceLabel.lock()->superview(), screen->closeButton.lock()}) {
                CGRect frame = inWindow(*view);
                controls.push_back(
                    {2 * frame.minX(), 2 * frame.minY(), 2 * frame.width(), 2 * frame.height()});
            }
            struct Band {
                double shown = 0, camera = 0;
                double ratio() const { return shown / camera; }
            } inside, outside, justInside, justOutside;
            for (int y = 0; y < picture.height; y += 2) {
                for (int x = 0; x < picture.width; x += 2) {
                    CGPoint p{x + 0.5, y + 0.5};
                    if (grey(bare, x, y) < 4 ||
                        std::any_of(controls.begin(), controls.end(), [&](const CGRect& r) {
                            return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() &&
                                   p.y < r.maxY();
                        })) {
                        continue;
                    }
                    double d = std::hypot(p.x - circles.center.x, p.y - circles.center.y);
                    Band* band = d < circles.hole - 6   ? &inside
                                 : d > circles.ring + 6 ? &outside
                                                        : nullptr;
                    if (band) {
                        band->shown += grey(picture, x, y);
                        band->camera += grey(bare, x, y);
                    }
                    Band* near = d > circles.disc - 20 && d < circles.disc - 6   ? &justInside
                                 : d > circles.disc + 6 && d < circles.disc + 20 ? &justOutside
                                                                                 : nullptr;
                    if (near) near->shown += grey(picture, x, y);
                }
            }
            if (look.faceFound) {
                EXPECT_NEAR(outside.ratio(), 0.1, 0.015) << "a tenth through the overlay";
                EXPECT_NEAR(inside.ratio(), 1, 0.01) << "the hole shows the picture";
            } else {
                EXPECT_NEAR(outside.ratio(), 1, 0.01) << "no overlay yet";
                EXPECT_GT(justOutside.shown, 2 * justInside.shown) << "the window is seen";
            }
        });
        EXPECT_TRUE(seen);
    }
}
