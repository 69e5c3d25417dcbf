#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/run/ScreenObserver.h"

namespace CLI {
class App;
}

namespace host {

class ScreenVideo;
class Screenshots;
class LiveWindow;

// What a command line asks to see of the screen.
struct ScreenRequest {
    enum class Window { no, ifDisplay, yes };

    std::string video;        // --screen FILE
    std::string screenshots;  // --screenshots DIR
    double scale = 2;         // --screen-scale N
    Window window = Window::no;

    // The request for one of several scenarios named `name`: its video beside the file asked
    // for, with the name added (screen.mp4: screen-NAME.mp4), its screenshots in DIR/NAME.
    ScreenRequest oneOf(const std::string& name) const;

    // Why two outputs of the run collide, with the results in `out` (when not empty): the video
    // or the screenshots folder under the name of another output, inside a file output or
    // holding one, or the video under a name a screenshot may take; nothing when none does.
    std::optional<std::string> collision(const std::string& out) const;
    // Why the video or a folder asked for cannot be made under its name (too long); nothing when
    // all can.
    std::optional<std::string> nameFault(const std::string& out) const;
    // Whether an entry of the results folder `out` is one this request puts there: the folder
    // or file holding the video or the screenshots, or one of the video's temporary files.
    std::function<bool(const std::string&)> entriesIn(const std::string& out) const;
};

// The video, screenshots and window of one run, as one observer of its screen.
class ScreenOutputs : public ScreenObserver {
  public:
    // Adds --screen, --screen-scale and --screenshots to a subcommand.
    static void addOptions(CLI::App& app, ScreenRequest& request);

    // Before the capture: makes the video's file, the screenshots' folder and the window asked
    // for; nothing, with `error` naming the file, folder or display, when one cannot be had. A
    // window wanted only if a display is there is left out without one, and with a note on
    // `notes` when the display refuses it. A `realtime` run skips pictures rather than wait.
    static std::unique_ptr<ScreenOutputs> create(const ScreenRequest& request, bool realtime,
                                                 std::string& error, std::ostream& notes);
    ~ScreenOutputs() override;

    void begin(platform::UIWindow& window, Clock clock) override;
    void update(long frames) override;
    void event(const Event& event) override;
    void end() override;

    // Pictures of the video so far (0 without one); any thread.
    long pictures() const;
    bool hasVideo() const { return video_ != nullptr; }
    // After the run: completes the files; a message for each that could not be written.
    std::vector<std::string> finish();

    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 4;

  private:
    ScreenOutputs() = default;
    // Calls `f` with each observer there is.
    template <typename F>
    void each_(F f);

    std::unique_ptr<ScreenVideo> video_;
    std::unique_ptr<Screenshots> screenshots_;
    std::unique_ptr<LiveWindow> window_;
};

}  // namespace host
