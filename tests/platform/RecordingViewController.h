/*
 * Declares a test controller that writes each lifecycle callback, with its simulated time, into a
 * journal that several controllers can share, so a test can check the order and timing of
 * appearance events across controllers.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Environment.h"
#include "platform/Simulation/SimulatedRuntime.h"
#include "platform/UIKit/UIViewController.h"

namespace lumora::testing {

// A controller that logs its lifecycle as "<name> <callback>@<seconds since start>" into a
// shared journal.
class RecordingViewController : public platform::UIViewController {
  public:
    // The nib name and bundle go straight to the base controller. The journal is shared, so
    // entries from every controller that holds it land in one vector in call order.
    RecordingViewController(std::string name, std::shared_ptr<std::vector<std::string>> journal,
                            std::optional<std::string> nibName = std::nullopt,
                            std::shared_ptr<platform::Bundle> bundle = nullptr)
        : UIViewController(std::move(nibName), std::move(bundle)),
          name_(std::move(name)),
          journal_(std::move(journal)) {}

    void viewDidLoad() override { log("didLoad"); }
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }
    void viewDidLayoutSubviews() override { log("didLayout"); }

    // The time is the wall clock minus the simulated start: a callback at start logs "@0", and one
    // 0.35 s later logs "@0.35". Because `currentDate` follows `setWallClock`, entries shift if a
    // test moves the wall clock.
    void log(const std::string& what) {
        double at = platform::currentDate() - platform::SimulatedRuntime::kStartDate;
        char time[32];
        std::snprintf(time, sizeof time, "@%g", at);
        journal_->push_back(name_ + " " + what + time);
    }

  private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> journal_;
};

}  // namespace lumora::testing
