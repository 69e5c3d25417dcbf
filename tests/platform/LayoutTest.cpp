/*
 * Tests layouts: JSON view trees that `UINib::parse` turns into views, outlets and actions, and
 * that a `UIViewController` loads by name from a `Bundle`. The fixture bundle supplies layouts and
 * PNG images. A registrar lets layouts name a test class, which is built through its decoding
 * initialiser. A malformed layout makes `parse` fail with a fault that gives the view's path and
 * the broken attribute. A controller whose layout fails prints one line and keeps an empty root
 * view.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RecordingViewController.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UINib.h"
#include "platform/UIKit/UIProgressView.h"
#include "platform/UIKit/UIViewRegistry.h"
#include "platform/UIKit/UIWindow.h"
#include "support/PrintCapture.h"

using namespace platform;
using lumora::testing::PrintCapture;

namespace {

std::shared_ptr<Bundle> fixtures() {
    // The "uikit" directory under the build's test data directory.
    return std::make_shared<Bundle>(std::filesystem::path(LUMORA_TEST_DATA_DIR) / "uikit");
}

// A controller of the fixture layout "Screen" that handles "closeTapped:".
class ScreenController : public UIViewController {
  public:
    // Loads the layout named "Screen" and binds the action name to the member below.
    ScreenController() : UIViewController("Screen", fixtures()) {
        bindAction("closeTapped:", &ScreenController::closeTapped);
    }
    // Records each sender, so a test can check which view fired the action.
    void closeTapped(UIView& sender) { senders.push_back(&sender); }
    std::vector<UIView*> senders;
};

// Empty on purpose: a dynamic cast to it proves that the layer came from `makeLayer`.
class PreviewLayer : public CALayer {};

// A library view class with a layer of its own, made from layouts through its decoding
// initialiser.
class PreviewView : public UIView {
  public:
    explicit PreviewView(NSCoder& coder) : UIView(coder) {
        // The base has already decoded the layout's attributes, so black is only a default when
        // the layout gives no background colour.
        if (!backgroundColor) backgroundColor = UIColor::blackColor();
    }

  protected:
    std::shared_ptr<CALayer> makeLayer() override { return std::make_shared<PreviewLayer>(); }
};
// Registers the class under "TestPreviewView" during static initialisation, before any test parses
// a layout.
const UIViewRegistry::Registrar<PreviewView> registerPreview("TestPreviewView");

std::string faultOf(const std::string& text) {
    std::string fault;
    auto bundle = fixtures();
    // The fixture bundle is passed so image names can resolve; the parse is expected to fail.
    EXPECT_FALSE(UINib::parse(text, bundle.get(), fault)) << text;
    return fault;
}

}  // namespace

TEST(Layout, ControllerLoadsViewsOutletsAndActionsByName) {
    // Created first, so the controller, window and centre below belong to this environment.
    SimulatedEnvironment env;
    PrintCapture printed;
    auto controller = std::make_shared<ScreenController>();
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(controller);
    // Outlets stay empty until the view is loaded.
    EXPECT_EQ(controller->outlet("titleLabel"), nullptr) << "nothing before the view loads";
    window->makeKeyAndVisible();
    // Lets the simulation run, so showing the window can finish loading the view.
    env.sim().runUntilIdle();

    auto label = controller->outlet<UILabel>("titleLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Hello");
    EXPECT_EQ(label->alpha, 0.5);
    EXPECT_EQ(label->superview(), controller->view());
    auto dot = controller->outlet<UIImageView>("dot");
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(dot->image, nullptr);
    EXPECT_TRUE(dot->isHidden);
    const auto& bitmap = *dot->image->cgImage;
    EXPECT_EQ(bitmap.width(), 2);
    EXPECT_EQ(bitmap.height(), 1);
    // Two pixels: opaque red, then blue at alpha 128, with its colour bytes at full value.
    EXPECT_EQ(bitmap.pixels(), (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 128}))
        << "BGRA, straight alpha";
    auto progress = controller->outlet<UIProgressView>("progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_FLOAT_EQ(progress->progress, 0.25f);
    EXPECT_EQ(progress->trackTintColor, UIColor(1, 1, 1, 0.3));
    // A typed lookup gives null when the view is not of the requested class.
    EXPECT_EQ(controller->outlet<UILabel>("dot"), nullptr) << "an outlet of another class";
    EXPECT_EQ(controller->outlet("faceFeedback"), nullptr) << "an outlet the layout lacks";

    auto close = controller->outlet<UIButton>("closeButton");
    ASSERT_NE(close, nullptr);
    // The tap must reach the button and call `closeTapped` with the button as the sender.
    EXPECT_TRUE(UIEventInjector::tap(close));
    EXPECT_EQ(controller->senders, (std::vector<UIView*>{close.get()}));
    // The layout also names an action with no bound handler. That prints one line instead of
    // failing the load.
    EXPECT_EQ(printed.lines(),
              (std::vector<std::string>{"Layout Screen: no handler for the action 'unhandled:'"}));
}

TEST(Layout, MakesRegisteredClassesThroughTheirDecodingInitialiser) {
    std::string fault;
    // A null bundle is enough when no image is named.
    auto nib = UINib::parse(R"({"class": "UIView", "subviews": [
        {"class": "TestPreviewView", "outlet": "previewView", "frame": [0, 0, 10, 20]}]})",
                            nullptr, fault);
    ASSERT_TRUE(nib) << fault;
    // `parse` collects outlets by name, without any controller.
    auto preview = std::dynamic_pointer_cast<PreviewView>(nib->outlets.at("previewView"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->frame(), (CGRect{0, 0, 10, 20}));
    EXPECT_EQ(preview->backgroundColor, UIColor::blackColor());
    // The view's layer must be the one its `makeLayer` override returns.
    EXPECT_NE(std::dynamic_pointer_cast<PreviewLayer>(preview->layer()), nullptr);
}

TEST(Layout, DecodesTheLookOfViewsWithDefaultsForWhatIsLeftOut) {
    std::string fault;
    // "styled" sets every look attribute, while "plain" sets none, so the checks below show both
    // the decoded values and the defaults.
    auto nib = UINib::parse(R"({"class": "UIView", "subviews": [
        {"class": "UILabel", "outlet": "styled", "fontSize": 21, "fontWeight": "bold",
         "textColor": [1, 1, 1], "textAlignment": "center", "numberOfLines": 2,
         "cornerRadius": 8, "borderWidth": 1, "borderColor": [1, 0, 0]},
        {"class": "UILabel", "outlet": "plain"},
        {"class": "UIButton", "outlet": "button", "titleColor": [0, 0, 1], "fontSize": 15,
         "image": "Dot"},
        {"class": "UIImageView", "outlet": "image", "contentMode": "scaleAspectFill"}]})",
                            fixtures().get(), fault);
    ASSERT_TRUE(nib) << fault;
    auto styled = std::dynamic_pointer_cast<UILabel>(nib->outlets.at("styled"));
    EXPECT_EQ(styled->font, UIFont::boldSystemFont(21));
    // A three-component colour gets alpha 1.
    EXPECT_EQ(styled->textColor, UIColor(1, 1, 1, 1));
    EXPECT_EQ(styled->textAlignment, NSTextAlignment::center);
    EXPECT_EQ(styled->numberOfLines, 2);
    EXPECT_EQ(styled->layer()->cornerRadius, 8);
    EXPECT_EQ(styled->layer()->borderWidth, 1);
    EXPECT_EQ(styled->layer()->borderColor, (CGColor{1, 0, 0, 1}));
    auto plain = std::dynamic_pointer_cast<UILabel>(nib->outlets.at("plain"));
    // Defaults: system font of size 17, black text, natural alignment, one line, no corner radius.
    EXPECT_EQ(plain->font, UIFont::systemFont(17));
    EXPECT_EQ(plain->textColor, UIColor::blackColor());
    EXPECT_EQ(plain->textAlignment, NSTextAlignment::natural);
    EXPECT_EQ(plain->numberOfLines, 1);
    EXPECT_EQ(plain->layer()->cornerRadius, 0);
    auto button = std::dynamic_pointer_cast<UIButton>(nib->outlets.at("button"));
    EXPECT_EQ(button->titleColor, UIColor(0, 0, 1, 1));
    EXPECT_EQ(button->titleFont, UIFont::systemFont(15));
    // "Dot" resolves to a PNG in the fixture bundle.
    EXPECT_NE(button->image, nullptr);
    auto image = std::dynamic_pointer_cast<UIImageView>(nib->outlets.at("image"));
    EXPECT_EQ(image->contentMode, UIViewContentMode::scaleAspectFill);
}

TEST(Layout, MalformedLayoutsNameTheirFault) {
    struct Case {
        const char* text;
        const char* fault;
    } cases[] = {
        {R"({"class": "UIView")", "not valid JSON"},
        {R"([])", "root: a view is not an object"},
        {R"({"frame": [0, 0, 1, 1]})", "root: a view has no class name"},
        {R"({"class": "UIWebView"})", "root: unknown class 'UIWebView'"},
        {R"({"class": "UIView", "subviews": [{"class": "UILabel", "text": 3}]})",
         "root/subviews/0: 'text' is not a string"},
        {R"({"class": "UIView", "alpha": 2})", "'alpha' is not a number from 0 to 1"},
        {R"({"class": "UIView", "frame": [0, 0, -1, 1]})", "'frame' is not [x, y, width, height]"},
        {R"({"class": "UIView", "frame": [0, 0, 1e400, 1]})", "not valid JSON"},
        {R"({"class": "UIView", "backgroundColor": [0, 0]})", "'backgroundColor' is not [red"},
        {R"({"class": "UIView", "hiden": true})", "unknown attribute 'hiden' for UIView"},
        {R"({"class": "UIView", "text": "a label's attribute"})", "unknown attribute 'text'"},
        {R"({"class": "UIView", "subviews": {}})", "'subviews' is not a list"},
        {R"({"class": "UIImageView", "image": "Missing"})", "names no PNG file of the bundle"},
        {R"({"class": "UIImageView", "image": "Broken"})", "'Broken.png', which is a damaged PNG"},
        {R"({"class": "UIImageView", "image": "../uikit/Dot"})", "names no PNG file"},
        {R"({"class": "UIImageView", "image": "Screen"})", "names no PNG file"},
        {R"({"class": "UIView", "subviews": [{"class": "UIView", "outlet": "a"},
                                             {"class": "UIView", "outlet": "a"}]})",
         "root/subviews/1: outlet 'a' is connected twice"},
        {R"({"class": "UILabel", "action": "tapped:"})", "'action' on a view that is not a button"},
        {R"({"class": "UIButton", "action": ""})", "'action' is not a name"},
        {R"({"class": "UILabel", "textAlignment": "justified"})",
         "\"textAlignment\" is not one of left, center, right, natural"},
        {R"({"class": "UIButton", "fontWeight": "heavy"})", "\"fontWeight\" is not one of"},
        {R"({"class": "UIImageView", "contentMode": "fit"})", "\"contentMode\" is not one of"},
        {R"({"class": "UILabel", "numberOfLines": -1})", "'numberOfLines' is not a number"},
        {R"({"class": "UILabel", "fontSize": 0})", "'fontSize' is not a number"},
        {R"({"class": "UIView", "cornerRadius": "round"})", "'cornerRadius' is not a number"},
    };
    for (const auto& c : cases) {
        // `faultOf` is called a second time only to show the actual fault in the failure message.
        EXPECT_NE(faultOf(c.text).find(c.fault), std::string::npos)
            << c.text << "\n  gave: " << faultOf(c.text);
    }
}

TEST(Layout, DeepNestingIsRefusedWithoutRecursingIntoIt) {
    // `nest(n)` builds n views that each hold one subview, around a leaf view.
    auto nest = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"class": "UIView", "subviews": [)";
        text += R"({"class": "UIView"})";
        for (int i = 0; i < levels; ++i) text += "]}";
        return text;
    };
    std::string fault;
    // `kMaxDepth` levels are accepted, and one more is refused.
    EXPECT_TRUE(UINib::parse(nest(UINib::kMaxDepth), nullptr, fault)) << fault;
    EXPECT_NE(faultOf(nest(UINib::kMaxDepth + 1)).find("nest"), std::string::npos);
    // 100000 unclosed brackets are refused for their depth, not for being incomplete, so depth is
    // checked while the text is read.
    EXPECT_NE(faultOf(std::string(100000, '[')).find("too deep"), std::string::npos);
}

TEST(Layout, AFaultyLayoutPrintsOneLineAndLoadsAnEmptyRoot) {
    SimulatedEnvironment env;
    auto root =
        std::filesystem::temp_directory_path() /
        ("layout-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root);
    // The first subview is valid and the second is not, so the test shows that the whole layout is
    // dropped.
    std::ofstream(root / "Faulty.json") << R"({"class": "UIView", "subviews": [
        {"class": "UILabel", "outlet": "label"}, {"class": "Unknown"}]})";
    auto bundle = std::make_shared<Bundle>(root);
    struct Case {
        std::string layout;
        std::string line;
    } cases[] = {
        {"Faulty", "Layout " + (root / "Faulty.json").string() +
                       ": root/subviews/1: unknown class 'Unknown'"},
        {"Absent", "Layout Absent.json: no such file in " + root.string()},
    };
    for (const auto& c : cases) {
        PrintCapture printed;
        auto controller = std::make_shared<UIViewController>(c.layout, bundle);
        // The root view still exists but has no subviews, and even the valid label's outlet is
        // absent.
        EXPECT_TRUE(controller->view()->subviews().empty());
        EXPECT_EQ(controller->outlet("label"), nullptr);
        // Exactly one line is printed. A faulty file is named by its full path; a missing one is
        // named together with the bundle's root.
        EXPECT_EQ(printed.lines(), (std::vector<std::string>{c.line}));
    }
    // Removes the temporary directory.
    std::filesystem::remove_all(root);
}
