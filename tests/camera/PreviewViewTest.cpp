/*
 * Checks the preview view, whose backing layer is its video preview layer. The gravity given to
 * the constructor is stored and reported by gravity(), but only setVideoGravity writes a gravity
 * to the layer. The session is passed through to the layer. It also covers building the view by
 * class name from a layout description, and how the camera controller either adopts a handed-over
 * preview view or makes its own when its view loads.
 */
#include <gtest/gtest.h>

#include "CamCoreFixture.h"
#include "lumora/CamCore/PreviewView.h"
#include "platform/UIKit/UINib.h"

using namespace platform;
using lumora::CamCoreVideoGravity;
using lumora::PreviewView;

TEST(PreviewView, GravityReachesTheLayerOnlyThroughSetVideoGravity) {
    SimulatedEnvironment env;
    auto view = std::make_shared<PreviewView>(CGRect{0, 0, 100, 200},
                                              CamCoreVideoGravity::resizeAspectFill);
    EXPECT_EQ(view->backgroundColor, UIColor::blackColor());
    EXPECT_EQ(view->gravity(), CamCoreVideoGravity::resizeAspectFill);
    // The constructor's gravity does not reach the layer, which keeps resizeAspect until
    // setVideoGravity is called.
    EXPECT_EQ(view->videoPreviewLayer()->videoGravity, AVLayerVideoGravity::resizeAspect);
    const std::pair<CamCoreVideoGravity, AVLayerVideoGravity> table[] = {
        {CamCoreVideoGravity::resizeAspectFill, AVLayerVideoGravity::resizeAspectFill},
        {CamCoreVideoGravity::resize, AVLayerVideoGravity::resize},
        {CamCoreVideoGravity::resizeAspect, AVLayerVideoGravity::resizeAspect},
    };
    for (auto [gravity, layerGravity] : table) {
        view->setVideoGravity(gravity);
        EXPECT_EQ(view->videoPreviewLayer()->videoGravity, layerGravity);
    }
    // After three setVideoGravity calls gravity() still reports the constructor's value, so that
    // setter changes only the layer.
    EXPECT_EQ(view->gravity(), CamCoreVideoGravity::resizeAspectFill);
    EXPECT_EQ(view->videoPreviewLayer(), view->layer());

    auto session = std::make_shared<AVCaptureSession>();
    view->setSession(session);
    EXPECT_EQ(view->session(), session);
    EXPECT_EQ(view->videoPreviewLayer()->session, session);
    // A null session clears the view's session.
    view->setSession(nullptr);
    EXPECT_EQ(view->session(), nullptr);
}

TEST(PreviewView, LayoutsMakeItByNameWithTheirOwnColour) {
    SimulatedEnvironment env;
    std::string fault;
    // parse returns null on failure and writes the reason into fault, which the assertion prints.
    auto nib = UINib::parse(R"({"class": "UIView", "subviews": [{"class": "PreviewView",
        "outlet": "previewView", "frame": [0, 0, 10, 20], "backgroundColor": [1, 0, 0]}]})",
                            nullptr, fault);
    ASSERT_TRUE(nib) << fault;
    auto view = std::dynamic_pointer_cast<PreviewView>(nib->outlets.at("previewView"));
    ASSERT_NE(view, nullptr);
    // The layout's colour replaces the black default, and a view built this way reports
    // resizeAspect.
    EXPECT_EQ(view->backgroundColor, UIColor(1, 0, 0, 1));
    EXPECT_EQ(view->gravity(), CamCoreVideoGravity::resizeAspect);
    EXPECT_NE(view->videoPreviewLayer(), nullptr);
}

using PreviewAdoption = lumora::testing::CamCoreFixture<>;

TEST_F(PreviewAdoption, AHandedOverViewIsMovedToTheBackOfTheRootView) {
    auto container = std::make_shared<UIView>(CGRect{0, 0, 50, 50});
    auto preview = std::make_shared<PreviewView>(CGRect{5, 5, 40, 40}, CamCoreVideoGravity::resize);
    container->addSubview(preview);
    // Handing the view over takes it out of its container; the gravity set afterwards on the
    // controller still reaches this view's layer.
    camera->setPreviewView(preview);
    camera->setVideoGravity(CamCoreVideoGravity::resizeAspectFill);
    auto root = camera->view();
    EXPECT_EQ(camera->previewLayer, preview) << "no second preview view";
    EXPECT_EQ(preview->superview(), root);
    // The adopted view becomes the root's first subview, behind everything else, and keeps its own
    // frame rather than the root's.
    EXPECT_EQ(root->subviews().front(), preview);
    EXPECT_TRUE(container->subviews().empty());
    EXPECT_EQ(preview->frame(), (CGRect{5, 5, 40, 40}));
    EXPECT_EQ(camera->getPreviewLayer(), preview->videoPreviewLayer());
    EXPECT_EQ(camera->getPreviewLayer()->videoGravity, AVLayerVideoGravity::resizeAspectFill);
    EXPECT_EQ(preview->session(), camera->session);
}

TEST_F(PreviewAdoption, AMadeViewTakesTheRootFrameOfItsLoadingTime) {
    auto root = camera->view();
    // Without a handed-over view, loading the root view makes one.
    auto preview = camera->previewLayer;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->frame(), root->frame());
    EXPECT_EQ(preview->backgroundColor, UIColor::blackColor());
    EXPECT_EQ(camera->getPreviewLayer()->videoGravity, AVLayerVideoGravity::resizeAspect);
    root->setFrame({0, 0, 200, 300});
    root->layoutIfNeeded();
    // The made view keeps the root frame it got at load time, the screen bounds here, and is not
    // resized by later frame changes or layout.
    EXPECT_EQ(preview->frame(), UIWindow::screenBounds()) << "layout leaves it alone";
}
