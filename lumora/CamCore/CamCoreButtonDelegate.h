#pragma once

namespace lumora {

// What a capture button asks of its owner, always on the main thread. The button holds its
// delegate weakly.
class CamCoreButtonDelegate {
  public:
    virtual ~CamCoreButtonDelegate() = default;

    virtual void buttonWasTapped() = 0;
    virtual void buttonDidBeginLongPress() = 0;
    // A long press ended, was cancelled or failed.
    virtual void buttonDidEndLongPress() = 0;
    virtual void longPressDidReachMaximumDuration() = 0;
    // How long a long press that has just begun may last, in seconds; 0 or less: no limit.
    virtual double setMaxiumVideoDuration() = 0;
};

}  // namespace lumora
