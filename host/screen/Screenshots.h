#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/run/ScreenObserver.h"
#include "host/screen/BackgroundWorker.h"
#include "host/screen/ScreenshotMoments.h"
#include "platform/Rendering/ScreenRenderer.h"

namespace host {

// PNG pictures of the screen at the moments ScreenshotMoments names, drawn and written on a thread
// of their own.
class Screenshots : public ScreenObserver {
  public:
    // Creates the folder when missing; nothing, with `error` naming it and the reason, when files
    // cannot be written into it.
    static std::unique_ptr<Screenshots> create(const std::filesystem::path& folder, double scale,
                                               std::string& error);
    ~Screenshots() override;

    void begin(platform::UIWindow& window, Clock clock) override;
    void update(long frames) override;
    void event(const Event& event) override { moments_.event(event); }
    void end() override;

    // After the run: waits for the pictures in flight; each file that could not be written and
    // why, in the order they were written.
    std::vector<std::string> finish();

  private:
    Screenshots(std::filesystem::path folder, double scale);
    void take_(const std::vector<std::string>& names);
    void write_(const std::string& name, const platform::ScreenPicture& picture);
    // What the window shows now, as far as the moments go.
    ScreenshotMoments::Shown shown_() const;

    const std::filesystem::path folder_;
    platform::UIWindow* window_ = nullptr;
    Clock clock_;
    ScreenshotMoments moments_;
    platform::ScreenRenderer renderer_;  // the worker's
    std::mutex mutex_;
    std::vector<std::string> errors_;
    BackgroundWorker worker_{8};
};

}  // namespace host
