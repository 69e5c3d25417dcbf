/*
 * Checks and builds the screen outputs a command line asks for. Before the run, placesOf lists
 * every output and placeOf resolves each one to where the system finds it. collision then compares
 * those places in pairs with clash and stepInto, nameFault defers to RunOutput, entriesIn tells
 * which entries of the results folder belong to the request, and oneOf derives paths for each
 * scenario. create opens the video, the screenshots folder and the window. The instance passes
 * each observer call to those present in the order video, screenshots, window. finish then
 * completes the files and closes the window last.
 */
#include "host/screen/ScreenOutputs.h"

#include <malloc.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>
#include <set>
#include <vector>

#include "host/commands/UsageMessage.h"
#include "host/run/RunOutput.h"
#include "host/screen/LiveWindow.h"
#include "host/screen/ScreenVideo.h"
#include "host/screen/ScreenVideoWriter.h"
#include "host/screen/Screenshots.h"
#include "platform/UIKit/UIWindow.h"

namespace host {
namespace {

// Pictures of the screen are megabytes each, made and dropped for every camera frame. Kept in the
// heap, their pages are used again; mapped afresh for each, the kernel clears them every time, and
// the first example with --screen took three to four times as long.
void keepPicturesInTheHeap() {
    // Allocations below 32 MiB come from the heap rather than fresh mappings, and the heap is
    // given back to the system only once 256 MiB lies free at its top.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

// An empty path would be taken for no video or no screenshots at all.
CLI::Validator nonEmpty(const char* what) {
    // CLI11 treats an empty string from the check as acceptance and any other string as the error
    // message.
    return CLI::Validator(
        [what](std::string& text) { return text.empty() ? std::string("expected ") + what : ""; },
        "", "not empty");
}

namespace fs = std::filesystem;

// Where a file or folder of `path` lies: its folder as the system finds it (links followed), and
// its name.
fs::path placeOf(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    auto name = absolute.filename();
    // "out/" has an empty name and "out/." has "."; both are resolved whole, and a result without
    // a filename falls back to its parent path.
    if (name.empty() || name == "." || name == "..") {
        // A folder's own name: "out/." and "out/" are out.
        auto place = fs::weakly_canonical(absolute, error).lexically_normal();
        return place.has_filename() ? place : place.parent_path();
    }
    // Only the folder is resolved and the name is appended, so a file that is itself a link is
    // placed by its own name, not by its target.
    return fs::weakly_canonical(absolute.parent_path(), error) / name;
}

// Whether `inner` lies inside the folder `outer`; its first step down from `outer` if so.
std::optional<fs::path> stepInto(const fs::path& inner, const fs::path& outer) {
    // /r/out/shots/a inside /r/out gives "shots"; the same folder gives "." and a place outside
    // begins with "..", and both give nothing.
    auto relative = inner.lexically_relative(outer);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    return *relative.begin();
}

// An output of a run as the command line names it, and where it lies.
struct Place {
    std::string what;
    fs::path at;
    bool file;
};

// The run's outputs: the results (when `out` is not empty) first, then the screen's.
std::vector<Place> placesOf(const ScreenRequest& request, const std::string& out) {
    // The order matters: collision counts on the results coming first to skip pairs among them.
    std::vector<Place> places;
    if (!out.empty()) {
        // --out is a folder, and each name in RunOutput::kOutputs is a file inside it.
        places.push_back({"--out " + out, placeOf(out), false});
        for (const char* name : RunOutput::kOutputs) {
            places.push_back({"the run's own " + std::string(name) + " in --out " + out,
                              placeOf(fs::path(out) / name), true});
        }
    }
    if (!request.screenshots.empty()) {
        places.push_back(
            {"--screenshots " + request.screenshots, placeOf(request.screenshots), false});
    }
    if (!request.video.empty()) {
        places.push_back({"--screen " + request.video, placeOf(request.video), true});
    }
    return places;
}

// How two outputs collide: one is the other, lies inside a file, or would hold one.
std::optional<std::string> clash(const Place& a, const Place& b) {
    // With a as the later place in collision's pairs, the two middle tests cover both directions:
    // a folder or file inside a file output, and a file output with the other inside it. A place
    // inside a folder output is allowed.
    const char* how = a.at == b.at                     ? ": is the place of "
                      : b.file && stepInto(a.at, b.at) ? ": lies inside the file "
                      : a.file && stepInto(b.at, a.at) ? ": is a file, and would hold "
                                                       : nullptr;
    if (!how) return std::nullopt;
    return a.what + how + b.what + "; give each output a place of its own";
}

// Whether a screenshot may take this name (ScreenshotMoments::fileName: "02.703-end.png").
bool screenshotName(const std::string& name) {
    auto dot = name.find('.');
    // Digits, a dot, three digits, a dash, at least one more character, and ".png":
    // "02.703-end.png" has its dot at 2 and its dash at 6.
    return dot != std::string::npos && dot > 0 && name.size() > dot + 5 && name[dot + 4] == '-' &&
           name.find_first_not_of("0123456789") == dot &&
           name.find_first_not_of("0123456789", dot + 1) == dot + 4 && name.ends_with(".png");
}

}  // namespace

std::optional<std::string> ScreenRequest::collision(const std::string& out) const {
    auto places = placesOf(*this, out);
    // The results never collide among themselves: from the screen's first output on.
    auto first = out.empty() ? 0 : 1 + std::size(RunOutput::kOutputs);
    // With k names in kOutputs, places 0 to k are the results, so checking starts at k + 1 and
    // each later place is compared with every earlier one, results included.
    for (std::size_t i = first; i < places.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (auto fault = clash(places[i], places[j])) return fault;
        }
    }
    // The name test below needs both a video and a screenshots folder.
    if (video.empty() || screenshots.empty()) return std::nullopt;
    auto at = placeOf(video);
    // Only a video directly in the screenshots folder, under a name of the screenshot pattern,
    // could be overwritten by a picture.
    if (screenshotName(at.filename().string()) && at.parent_path() == placeOf(screenshots)) {
        return "--screen " + video + ": may be the name of a picture of --screenshots " +
               screenshots + "; give the video another name";
    }
    return std::nullopt;
}

std::optional<std::string> ScreenRequest::nameFault(const std::string& out) const {
    // out and screenshots are checked as folders and the video as a file; the first fault in that
    // order is the one reported.
    for (auto [path, folder] : {std::pair{&out, true}, {&video, false}, {&screenshots, true}}) {
        if (path->empty()) continue;
        if (auto fault = RunOutput::nameFault(*path, folder)) return fault;
    }
    return std::nullopt;
}

std::function<bool(const std::string&)> ScreenRequest::entriesIn(const std::string& out) const {
    auto folder = placeOf(out);
    std::set<std::string> entries;
    std::string videoTemporary;
    for (const std::string* path : {&video, &screenshots}) {
        if (path->empty()) continue;
        auto at = placeOf(*path);
        // An output is claimed by its first step below out, so a video at out/clips/a.mp4 claims
        // the entry "clips".
        auto step = stepInto(at, folder);
        if (!step) continue;
        entries.insert(step->string());
        // Temporary files are claimed only when the video lies directly in out, since only there
        // do they appear as entries of it.
        if (path == &video && at.parent_path() == folder) {
            videoTemporary = ScreenVideoWriter::temporaryPrefix(video);
        }
    }
    // Captured by value, so the test outlives this request.
    return [entries, videoTemporary](const std::string& name) {
        return entries.count(name) || (!videoTemporary.empty() && name.starts_with(videoTemporary));
    };
}

ScreenRequest ScreenRequest::oneOf(const std::string& name) const {
    ScreenRequest one = *this;
    if (!video.empty()) {
        std::filesystem::path path(video);
        // "runs/screen.mp4" with name "a" gives "runs/screen-a.mp4"; without an extension,
        // "runs/screen-a".
        one.video =
            (path.parent_path() / (path.stem().string() + "-" + name + path.extension().string()))
                .string();
    }
    if (!screenshots.empty())
        one.screenshots = (std::filesystem::path(screenshots) / name).string();
    return one;
}

void ScreenOutputs::addOptions(CLI::App& app, ScreenRequest& request) {
    app.add_option("--screen", request.video,
                   "Video of the screen as the person saw it (H.264 in MP4)")
        ->type_name("FILE")
        ->check(nonEmpty("the path of a file"));
    app.add_option("--screen-scale", request.scale,
                   "Pixels per point of the video and the screenshots, 0.25 to 4 (default 2)")
        ->type_name("N")
        ->check(UsageMessage::within(kMinScale, kMaxScale));
    app.add_option("--screenshots", request.screenshots,
                   "Folder for PNG pictures of the screen at its key moments")
        ->type_name("DIR")
        ->check(nonEmpty("the path of a folder"));
}

std::unique_ptr<ScreenOutputs> ScreenOutputs::create(const ScreenRequest& request, bool realtime,
                                                     std::string& error, std::ostream& notes) {
    std::unique_ptr<ScreenOutputs> outputs(new ScreenOutputs);
    // The allocator settings are changed only when some output makes pictures; they apply to the
    // whole process and are not undone here.
    if (!request.video.empty() || !request.screenshots.empty() ||
        request.window != ScreenRequest::Window::no) {
        keepPicturesInTheHeap();
    }
    if (!request.video.empty()) {
        auto writer = ScreenVideoWriter::create(request.video, error);
        // Returning drops the partly built outputs with their unique_ptr.
        if (!writer) return nullptr;
        outputs->video_ =
            std::make_unique<ScreenVideo>(std::move(writer), request.scale, !realtime);
    }
    if (!request.screenshots.empty()) {
        outputs->screenshots_ = Screenshots::create(request.screenshots, request.scale, error);
        if (!outputs->screenshots_) return nullptr;
    }
    // "yes" always asks for a window; "ifDisplay" asks only when a display is there.
    bool wanted =
        request.window == ScreenRequest::Window::yes ||
        (request.window == ScreenRequest::Window::ifDisplay && ScreenWindow::displayAvailable());
    if (wanted) {
        std::string why;
        auto shown =
            ScreenWindow::open("Lumora capture", platform::UIWindow::screenBounds().size, why);
        if (shown) {
            outputs->window_ = std::make_unique<LiveWindow>(std::move(shown), !realtime);
        } else if (request.window == ScreenRequest::Window::yes) {
            error = "--window: " + why;
            return nullptr;
        } else {
            notes << "lumora-capture: no window: " << why << "\n";
        }
    }
    return outputs;
}

ScreenOutputs::~ScreenOutputs() = default;

template <typename F>
void ScreenOutputs::each_(F f) {
    // The fixed order video, screenshots, window is the order each observer call reaches them.
    if (video_) f(static_cast<ScreenObserver&>(*video_));
    if (screenshots_) f(static_cast<ScreenObserver&>(*screenshots_));
    if (window_) f(static_cast<ScreenObserver&>(*window_));
}

void ScreenOutputs::begin(platform::UIWindow& window, Clock clock) {
    each_([&](ScreenObserver& observer) { observer.begin(window, clock); });
}

void ScreenOutputs::update(long frames) {
    each_([&](ScreenObserver& observer) { observer.update(frames); });
}

void ScreenOutputs::event(const Event& event) {
    each_([&](ScreenObserver& observer) { observer.event(event); });
}

void ScreenOutputs::end() {
    each_([](ScreenObserver& observer) { observer.end(); });
}

long ScreenOutputs::pictures() const {
    // Without a video the count is always 0.
    return video_ ? video_->pictures() : 0;
}

std::vector<std::string> ScreenOutputs::finish() {
    std::vector<std::string> faults;
    if (video_) {
        if (auto fault = video_->finish()) faults.push_back(*fault);
    }
    if (screenshots_) {
        auto shots = screenshots_->finish();
        faults.insert(faults.end(), shots.begin(), shots.end());
    }
    // The window goes after the files are complete; its destructor waits for its drawing thread.
    window_.reset();
    return faults;
}

}  // namespace host
