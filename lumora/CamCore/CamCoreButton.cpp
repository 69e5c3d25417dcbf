#include "lumora/CamCore/CamCoreButton.h"

#include "platform/Foundation/Timer.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UILongPressGestureRecognizer.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIViewRegistry.h"

using namespace platform;

namespace lumora {

namespace {

const UIViewRegistry::Registrar<CamCoreButton> registerButton("CamCoreButton");

// The button a recognizer is attached to, kept alive while its action runs; null once the
// button has gone.
std::shared_ptr<CamCoreButton> buttonOf(UIGestureRecognizer& recognizer) {
    UIView* view = recognizer.view();
    return view ? std::dynamic_pointer_cast<CamCoreButton>(view->weak_from_this().lock()) : nullptr;
}

}  // namespace

CamCoreButton::CamCoreButton(CGRect frame) : UIButton(frame) {
    createGestureRecognizers();
}

CamCoreButton::CamCoreButton(NSCoder& coder) : UIButton(coder) {
    createGestureRecognizers();
}

void CamCoreButton::createGestureRecognizers() {
    // The actions find the button through the recognizer, so that they hold no pointer of their
    // own that could outlive it.
    addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([](UITapGestureRecognizer& r) {
        if (auto button = buttonOf(r)) button->Tap();
    }));
    addGestureRecognizer(
        std::make_shared<UILongPressGestureRecognizer>([](UILongPressGestureRecognizer& r) {
            if (auto button = buttonOf(r)) button->LongPress(r);
        }));
}

void CamCoreButton::Tap() {
    if (!buttonEnabled) return;
    if (auto receiver = delegate.lock()) receiver->buttonWasTapped();
}

void CamCoreButton::LongPress(UILongPressGestureRecognizer& recognizer) {
    if (!buttonEnabled) return;
    switch (recognizer.state()) {
        case UIGestureRecognizer::State::began:
            if (auto receiver = delegate.lock()) receiver->buttonDidBeginLongPress();
            startTimer();
            break;
        case UIGestureRecognizer::State::ended:
        case UIGestureRecognizer::State::cancelled:
        case UIGestureRecognizer::State::failed:
            invalidateTimer();
            if (auto receiver = delegate.lock()) receiver->buttonDidEndLongPress();
            break;
        default:
            break;
    }
}

void CamCoreButton::startTimer() {
    auto receiver = delegate.lock();
    if (!receiver) return;
    double duration = receiver->setMaxiumVideoDuration();
    if (!(duration > 0)) return;
    // The timer keeps the button alive until it fires or is invalidated, so that a button taken
    // away mid-press still reports the maximum and its recording ends.
    auto self = std::static_pointer_cast<CamCoreButton>(shared_from_this());
    timer = Timer::scheduledTimer(duration, [self](Timer&) { self->timerFinished(); });
}

void CamCoreButton::invalidateTimer() {
    if (timer) timer->invalidate();
    timer = nullptr;
}

void CamCoreButton::timerFinished() {
    invalidateTimer();
    if (auto receiver = delegate.lock()) receiver->longPressDidReachMaximumDuration();
}

}  // namespace lumora
