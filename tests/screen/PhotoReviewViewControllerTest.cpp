/*
 * Tests the photo review screen loaded from the framework layout: the photo it shows, each
 * button's report and dismissal, behaviour without photo or delegate, and a layout lacking the
 * image view. The fixture presents each review from the root of a visible window. ChoiceJournal
 * records every delegate call with whether the review was still presented, which shows that the
 * report comes before the dismissal ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lumora/Utilities/FrameworkBundle.h"
#include "lumora/ViewsAndControllers/PhotoReviewViewController.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UIWindow.h"
#include "support/NoAttributesCoder.h"
#include "support/PrintCapture.h"

using namespace platform;
using lumora::PhotoReviewViewController;
using lumora::testing::PrintCapture;

namespace {

// Notes each choice together with whether the review screen was still presented at that moment.
class ChoiceJournal : public lumora::PhotoReviewViewControllerDelegate {
  public:
    void photoReviewAccepted() override { note("accepted"); }
    void photoReviewRejected() override { note("rejected"); }

    std::weak_ptr<UIViewController> presenter;  // weak: the presenter holds the review screen
    std::vector<std::string> choices;

  private:
    void note(const std::string& choice) {
        // Reads the root's presented controller at the moment of the call, so "while shown" means
        // the dismissal had not yet finished.
        auto shown = presenter.lock()->presentedViewController() != nullptr;
        choices.push_back(choice + (shown ? " while shown" : ""));
    }
};

// A visible window whose root presents a review screen of a 2 × 3 photo.
class PhotoReviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        journal->presenter = root;
        // Letting the simulation go idle finishes the window setup before any review is presented.
        env.sim().runUntilIdle();
    }

    std::shared_ptr<PhotoReviewViewController> present(
        std::shared_ptr<lumora::PhotoReviewViewControllerDelegate> delegate) {
        // The review is presented with animation; running until idle lets the presentation finish
        // before the caller inspects it.
        auto review = std::make_shared<PhotoReviewViewController>(photo, std::move(delegate));
        root->present(review, true);
        env.sim().runUntilIdle();
        return review;
    }

    SimulatedEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<ChoiceJournal> journal = std::make_shared<ChoiceJournal>();
    std::shared_ptr<UIImage> photo = UIImage::make(CGImage::make(2, 3, std::vector<uint8_t>(24)));
};

}  // namespace

TEST_F(PhotoReviewTest, ShowsThePhotoFromTheFrameworkLayout) {
    PrintCapture prints;
    auto review = present(journal);
    // Loading the layout must print nothing.
    EXPECT_TRUE(prints.lines().empty()) << prints.lines()[0];
    ASSERT_TRUE(review->imageView());
    EXPECT_EQ(review->imageView()->image, photo);
    EXPECT_TRUE(review->buttonAccept());
    EXPECT_TRUE(review->buttonReject());
    EXPECT_EQ(review->delegate, journal);
}

// Each button reports its own choice once, at once, while the dismissal it started still runs.
TEST_F(PhotoReviewTest, EachButtonDismissesAndReportsItsChoiceOnce) {
    struct Case {
        const char* button;
        std::string choice;
    } cases[] = {{"buttonAccept", "accepted while shown"},
                 {"buttonReject", "rejected while shown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        journal->choices.clear();
        auto review = present(journal);
        // The tap reports whether the outlet could be tapped; if not, the case stops here.
        ASSERT_TRUE(UIEventInjector::tap(review->outlet(c.button)));
        // This is checked before the simulation runs, so the choice must be reported within the
        // tap itself.
        EXPECT_EQ(journal->choices, std::vector<std::string>{c.choice});
        env.sim().runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(review->presentingViewController());
        // After the dismissal has finished there is still a single entry, so no choice is reported
        // twice.
        EXPECT_EQ(journal->choices.size(), 1u);
    }
}

// Made without photo and delegate, or decoded from a layout (which gives neither).
TEST_F(PhotoReviewTest, WithoutPhotoOrDelegateTheButtonsOnlyDismiss) {
    lumora::testing::NoAttributesCoder coder("PhotoReviewViewController");
    // Both ways of making the screen are tried: explicitly without photo and delegate, and decoded
    // from a coder with no attributes.
    for (auto review : {std::make_shared<PhotoReviewViewController>(nullptr, nullptr),
                        std::make_shared<PhotoReviewViewController>(coder)}) {
        EXPECT_FALSE(review->photo);
        EXPECT_FALSE(review->delegate);
        root->present(review, true);
        env.sim().runUntilIdle();
        ASSERT_TRUE(review->imageView());
        EXPECT_FALSE(review->imageView()->image);
        // With no delegate, tapping accept must still dismiss the review.
        ASSERT_TRUE(UIEventInjector::tap(review->buttonAccept()));
        env.sim().runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
    }
}

TEST_F(PhotoReviewTest, ALayoutWithoutImageViewShowsNothingAndStillWorks) {
    auto folder = std::filesystem::temp_directory_path() / "lumora-photo-review-layout";
    std::filesystem::create_directories(folder);
    // The layout holds only the reject button, wired to its action, and no image view.
    std::ofstream(folder / "PhotoReviewViewLayout.json") << R"({"class": "UIView", "subviews": [
        {"class": "UIButton", "outlet": "buttonReject", "frame": [0, 0, 100, 100],
         "action": "rejectButtonClicked:"}]})";
    // The override must be active while present loads the view. It is cleared right after, and the
    // loaded view stays.
    lumora::setFrameworkBundleOverride(std::make_shared<Bundle>(folder));
    auto review = present(journal);
    lumora::setFrameworkBundleOverride(nullptr);
    std::filesystem::remove_all(folder);

    // A missing image view comes back as null instead of stopping the screen.
    EXPECT_FALSE(review->imageView());
    ASSERT_TRUE(UIEventInjector::tap(review->buttonReject()));
    EXPECT_EQ(journal->choices, std::vector<std::string>{"rejected while shown"});
}
