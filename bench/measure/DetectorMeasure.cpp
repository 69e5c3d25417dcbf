// Measures (does not test) the landmark detector's readings frame by frame:
//
//   detector_measure held-turns [--renders DIR] [--people a,b] [--shares 0.3,0.45]
//                               [--targets 40,-40] [--frames]
//     held turns of the four people of tests/data/pose (or of renders DIR/PERSON/yaw+40.jpg,
//     every 5°) as phone films, read as the capture sees them (mirrored, from a front camera
//     held upright) and as they are; one line a film, each frame's readings with --frames.
//   detector_measure phone-films --out DIR [--renders DIR] [--people a,b] [--shares ...]
//                                [--targets ...]
//     the same held turns (2.6 s ahead, as the capture needs) as films, each with a scenario and
//     its hold's seconds, for bench/measure/held-turns-through-run.
//   detector_measure video [--as-capture]
//     each frame's readings of media/movie-hello.mp4's webcam picture enlarged four times.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "detector/DetectorFixture.h"
#include "detector/PoseHeads.h"
#include "detector/VideoFrames.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/FaceDetection/DetectorImage.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/PNGEncoder.h"
#include "support/PhoneFilm.h"
#include "support/ScreenDetectorOptions.h"
#include "tools/VideoMaker.h"

using namespace platform;
using test_support::PhoneFilm;
using O = UIImage::Orientation;

namespace {

// A landmark detector with the capture screen's options, answering in virtual time.
class Reader {
  public:
    // Builds a landmark detector with the capture screen's options and throws the detector's error
    // text when it cannot be made, so every subcommand stops before reading a single frame.
    Reader(SimulatedEnvironment& env) : env_(env) {
        std::string error;
        detector_ = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
        if (!detector_) throw std::runtime_error(error);
    }
    // Drops what the detector remembers of earlier frames; callers use it before each film or
    // placing so that following from one does not carry into the next.
    void startAfresh() { detector_->startAfresh(); }
    // Wraps the bitmap's pixels in a sample buffer stamped with `time`, tells the detector how the
    // picture is turned, and drives virtual time until idle so the answer has arrived before
    // returning; when no list of faces came back, the result is an empty list.
    FaceDetector::Faces read(const CGImage& bitmap, O orientation, double time) {
        DetectorImage image(CMSampleBuffer::make(detector_test::pixelsOf(bitmap), time));
        image.imageOrientation = orientation;
        std::optional<FaceDetector::Faces> answer;
        detector_->detect(image, [&](auto faces, auto) { answer = faces; });
        env_.sim().runUntilIdle();
        return answer.value_or(FaceDetector::Faces{});
    }

  private:
    // Held by reference: the environment must outlive the reader, which is why each subcommand
    // declares its environment first.
    SimulatedEnvironment& env_;
    std::shared_ptr<LandmarkFaceDetector> detector_;
};

// "a,b,c" as its items.
template <typename T>
std::vector<T> listOf(const std::string& text, T (*parse)(const std::string&)) {
    // Splits on commas and skips empty items; "40,,-40" gives 40 and -40, and "" gives nothing.
    // Tracing "40,-40": the first comma is at 2, giving "40"; the next search finds none, so the
    // end (6) closes "-40", and start 7 ends the loop. The parser throws on an item it cannot
    // read.
    std::vector<T> items;
    for (std::size_t start = 0; start <= text.size();) {
        const auto comma = std::min(text.find(',', start), text.size());
        if (comma > start) items.push_back(parse(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

// The person's head every 5°: the committed renders, or those in `renders` (whose face,
// looking ahead, is then `faceWidth` wide).
std::map<int, std::shared_ptr<const CGImage>> headsOf(const detector_test::PosePerson& person,
                                                      const std::string& renders,
                                                      double& faceWidth) {
    // Without a folder of renders the caller's face width stays the person's own.
    if (renders.empty()) return detector_test::poseHeads(person);
    // Overwrites the caller's width, because the renders frame the face differently from the
    // committed heads.
    faceWidth = 216;  // the full renders' face, looking ahead
    std::map<int, std::shared_ptr<const CGImage>> heads;
    // Every 5° from -60 to 60; "%+03d" always writes the sign and at least two digits, so 5
    // becomes "yaw+05.jpg" and 0 becomes "yaw+00.jpg".
    for (int yaw = -60; yaw <= 60; yaw += 5) {
        char name[16];
        std::snprintf(name, sizeof name, "yaw%+03d.jpg", yaw);
        heads[yaw] = detector_test::jpegFile(std::filesystem::path(renders) / person.name / name);
    }
    return heads;
}

// Whether `name` is one of the comma-separated `people` (all when empty).
bool chosen(const std::string& people, const std::string& name) {
    // Wrapping both sides in commas matches whole names only: with people "a,bc" the name "b"
    // looks for ",b," in ",a,bc," and is not chosen.
    return people.empty() || ("," + people + ",").find("," + name + ",") != std::string::npos;
}

// The held turns asked for: `film(person, heads, faceWidth, share, target)` for each chosen
// person, share of the frame's width and turn.
template <typename Film>
void eachHeldTurn(const std::string& renders, const std::string& people, const std::string& shares,
                  const std::string& targets, Film film) {
    // Films run person by person, then share by share, then turn by turn; the share and turn lists
    // are parsed again for each person.
    for (const auto& person : detector_test::kPosePeople) {
        if (!chosen(people, person.name)) continue;
        double faceWidth = person.faceWidth;
        const auto heads = headsOf(person, renders, faceWidth);
        for (double share :
             listOf<double>(shares, [](const std::string& s) { return std::stod(s); })) {
            for (int target :
                 listOf<int>(targets, [](const std::string& s) { return std::stoi(s); }))
                film(person, heads, faceWidth, share, target);
        }
    }
}

// Two readers on one environment see each frame in two ways: `asIs` reads the film's frame as it
// is, and `capture` reads it as a front camera would deliver it, so their readings can be compared
// frame by frame and summed up per film.
int heldTurns(const std::string& renders, const std::string& people, const std::string& shares,
              const std::string& targets, bool frames) {
    SimulatedEnvironment env;
    Reader asIs(env), capture(env);
    eachHeldTurn(
        renders, people, shares, targets,
        [&](const detector_test::PosePerson& person,
            const std::map<int, std::shared_ptr<const CGImage>>& heads, double faceWidth,
            double share, int target) {
            asIs.startAfresh();
            capture.startAfresh();
            const auto yaws = PhoneFilm::heldTurn(target, 0.5, 0.7, 0.3);
            // The hold's bounds start beyond any reading, so the first held reading replaces them;
            // a film with no held reading prints 1000000000.0..-1000000000.0.
            double holdMin = 1e9, holdMax = -1e9, smile = 0, holdSmile = 0, mirrorSum = 0,
                   mirrorMost = 0;
            // `last` starts as NaN so the first reading sets no jump.
            double jump = 0, last = NAN;
            int missed = 0, compared = 0, inWindow = 0;
            std::set<std::int64_t> ids;
            std::string series;
            for (std::size_t i = 0; i < yaws.size(); ++i) {
                const double time = double(i) / PhoneFilm::kFps;
                const auto frame = PhoneFilm::frame(*heads.at(yaws[i]), yaws[i], faceWidth, share);
                const auto a = asIs.read(*frame, O::up, time);
                // Mirrors the frame, then stores it so that the leftMirrored orientation turns it
                // back upright, as the front camera in portrait hands frames over.
                const auto front =
                    UIImage(mirroredBitmap(*frame), 1, O::leftMirrored).uprightBitmap();
                const auto c = capture.read(*front, O::leftMirrored, time);
                if (c.empty()) ++missed;
                if (!c.empty()) {
                    const double yaw = c[0]->yaw;
                    ids.insert(c[0]->trackId);
                    smile = std::max(smile, c[0]->smileLikelihood);
                    if (!std::isnan(last)) jump = std::max(jump, std::abs(yaw - last));
                    last = yaw;
                    // A hold frame is one whose true turn equals the target. It counts in the
                    // window when its reading is 35° to 45° on the target's side: for target -40,
                    // -38 counts and 38 does not.
                    if (yaws[i] == target) {
                        holdSmile = std::max(holdSmile, c[0]->smileLikelihood);
                        holdMin = std::min(holdMin, yaw);
                        holdMax = std::max(holdMax, yaw);
                        if (std::abs(yaw) >= 35 && std::abs(yaw) <= 45 && (yaw > 0) == (target > 0))
                            ++inWindow;
                    }
                }
                // Only frames in which both readers found a face enter the mirror difference, and
                // only their first faces are compared.
                if (!a.empty() && !c.empty()) {
                    const double d = std::abs(a[0]->yaw - c[0]->yaw);
                    mirrorMost = std::max(mirrorMost, d);
                    mirrorSum += d;
                    ++compared;
                }
                if (frames) {
                    char cell[64];
                    // A cell such as " 40:38/37" holds the true turn, then the as-is and captured
                    // readings rounded, with "-" for a frame without a face; the cell is cut at 63
                    // characters.
                    std::snprintf(cell, sizeof cell, " %d:%s/%s", yaws[i],
                                  a.empty() ? "-" : std::to_string(std::lround(a[0]->yaw)).c_str(),
                                  c.empty() ? "-" : std::to_string(std::lround(c[0]->yaw)).c_str());
                    series += cell;
                }
            }
            // One line per film; with --frames its cells follow on an indented second line.
            std::printf(
                "%-9s %.2f %+d: capture hold %.1f..%.1f (%d in 35-45), ids %zu, "
                "missed %d, largest jump %.1f, mirror diff mean %.1f max %.1f, "
                "smile max %.2f (held %.2f)%s\n",
                person.name, share, target, holdMin, holdMax, inWindow, ids.size(), missed, jump,
                compared ? mirrorSum / compared : 0.0, mirrorMost, smile, holdSmile,
                frames ? ("\n   " + series).c_str() : "");
            // Flushed after each film so that lines appear as films finish, even when stdout is a
            // pipe.
            std::fflush(stdout);
        });
    return 0;
}

// Held turns of the chosen people as phone films in `out`, each with a scenario that captures
// it with the landmark detector and the head-turn check to its side (PERSON_SHARE_TARGET.json),
// and the film's seconds in which the turn is held (.hold): for `lumora-capture run`.
int phoneFilms(const std::string& renders, const std::string& people, const std::string& shares,
               const std::string& targets, const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    // The picture names carry the framing and the turn but not the target, so the +40 and -40
    // films of one framing share their pictures of the same turns; this set encodes each of them
    // once.
    std::set<std::string> written;  // the pictures, each written once
    eachHeldTurn(renders, people, shares, targets,
                 [&](const detector_test::PosePerson& person,
                     const std::map<int, std::shared_ptr<const CGImage>>& heads, double faceWidth,
                     double share, int target) {
                     const std::string framing = std::string(person.name) + "_at" +
                                                 std::to_string(std::lround(share * 100));
                     const std::string name =
                         framing + "_" + (target > 0 ? "+" : "") + std::to_string(target);
                     std::vector<tools::VideoMaker::Shot> shots;
                     const auto yaws = PhoneFilm::heldTurn(target, 2.6, 0.7, 1.0);
                     double holdStart = -1, holdEnd = 0;
                     for (std::size_t i = 0; i < yaws.size(); ++i) {
                         const std::string picture =
                             (out / (framing + "_yaw" + std::to_string(yaws[i]) + ".png")).string();
                         // `insert` reports true only the first time a name is added, so the PNG
                         // is written just then.
                         if (written.insert(picture).second) {
                             const auto png = PNGEncoder::encode(
                                 *PhoneFilm::frame(*heads.at(yaws[i]), yaws[i], faceWidth, share));
                             std::ofstream(picture, std::ios::binary)
                                 .write(reinterpret_cast<const char*>(png->data()),
                                        std::streamsize(png->size()));
                         }
                         // Consecutive frames at the same turn become one shot: three such frames
                         // make a shot of 3/kFps seconds.
                         if (i == 0 || yaws[i] != yaws[i - 1]) shots.push_back({picture, 0});
                         shots.back().seconds += 1 / PhoneFilm::kFps;
                         // The hold runs from the start of the first frame at the target to the
                         // end of the last one; with no such frame the start stays -1.
                         if (yaws[i] == target) {
                             if (holdStart < 0) holdStart = i / PhoneFilm::kFps;
                             holdEnd = (i + 1) / PhoneFilm::kFps;
                         }
                     }
                     const auto film = (out / (name + ".mov")).string();
                     tools::VideoMaker::make(film, shots, PhoneFilm::kFps,
                                             {PhoneFilm::kWidth, PhoneFilm::kHeight});
                     // The check's side follows the target's sign (positive means
                     // headRotationRight), the scenario lasts half a second longer than the film,
                     // and the film's absolute path lets the scenario run from any folder.
                     std::ofstream(out / (name + ".json"))
                         << R"({"checks": [")"
                         << (target > 0 ? "headRotationRight" : "headRotationLeft")
                         << R"("], "detector": "landmarks", "duration": )"
                         << yaws.size() / PhoneFilm::kFps + 0.5 << R"(, "camera": {"video": ")"
                         << std::filesystem::absolute(film).string() << "\"}}\n";
                     std::ofstream(out / (name + ".hold")) << holdStart << " " << holdEnd << "\n";
                     // Each written film's name on its own line, for a script that runs them.
                     std::printf("%s\n", name.c_str());
                 });
    return 0;
}

// Each person's head turned `target` degrees, scaled and moved on a grey frame, read afresh: the
// placings whose reading falls short of the turn by more than `short_` degrees.
int placings(int target, double short_) {
    // Shows how the reading of a held turn depends on where the head sits and how large it is,
    // reading each placing as a first frame.
    SimulatedEnvironment env;
    Reader reader(env);
    for (const auto& person : detector_test::kPosePeople) {
        const auto heads = detector_test::poseHeads(person);
        // `at` throws when the committed heads have no picture at `target`, so the target must be
        // a multiple of 5 within their range.
        const auto& head = *heads.at(target);
        for (double scale = 0.8; scale <= 1.6; scale += 0.05) {
            for (int dx = 0; dx < 12; dx += 3) {
                for (int dy = 0; dy < 12; dy += 3) {
                    // The head's centre goes to (200 + dx, 240 + dy) of a 640 × 480 frame, dx and
                    // dy each being 0, 3, 6 or 9.
                    const auto frame = detector_test::placed(
                        head, scale, 640, 480, 200 + dx - int(head.width() * scale / 2),
                        240 + dy - int(head.height() * scale / 2));
                    // Afresh for each placing, so no following from the last placing shapes this
                    // reading.
                    reader.startAfresh();
                    const auto faces = reader.read(*frame, O::up, 0);
                    if (faces.empty()) continue;
                    if (std::abs(faces[0]->yaw - target) > short_)
                        std::printf("%s %+d scale %.2f dx %d dy %d: %.1f\n", person.name, target,
                                    scale, dx, dy, faces[0]->yaw);
                }
            }
        }
    }
    return 0;
}

// A person's head turned `target` degrees, followed over frames placed at each of `placings`
// (scale, dx, dy as `placings` prints them) in turn, ten frames each.
int jumps(const std::string& name, int target, const std::vector<double>& steps) {
    // Unlike `placings`, never starts afresh: the following runs on from frame to frame and from
    // one placing to the next, showing how the reading jumps when the head is placed anew.
    SimulatedEnvironment env;
    Reader reader(env);
    for (const auto& person : detector_test::kPosePeople) {
        if (name != person.name) continue;
        const auto heads = detector_test::poseHeads(person);
        const auto& head = *heads.at(target);
        // Steps are taken in threes; a trailing incomplete group is ignored, so seven values give
        // two placings.
        for (std::size_t s = 0; s + 2 < steps.size(); s += 3) {
            const double scale = steps[s];
            const auto frame = detector_test::placed(
                head, scale, 640, 480, 200 + int(steps[s + 1]) - int(head.width() * scale / 2),
                240 + int(steps[s + 2]) - int(head.height() * scale / 2));
            for (int i = 0; i < 10; ++i) {
                const auto faces = reader.read(*frame, O::up, 0);
                // The reading's text cut to five characters: 38.123456 prints as "38.12".
                std::printf(" %s", faces.empty()
                                       ? "-"
                                       : std::to_string(faces[0]->yaw).substr(0, 5).c_str());
            }
            // " |" closes each placing's ten readings.
            std::printf(" |");
        }
        std::printf("\n");
    }
    return 0;
}

// Reads the film frame by frame with one detector that follows the face throughout, printing every
// face and the largest change of turn between successive readings.
int video(bool asCapture) {
    SimulatedEnvironment env;
    Reader reader(env);
    detector_test::VideoFrames frames(
        (std::filesystem::path(LUMORA_MEDIA_DIR) / "movie-hello.mp4").string());
    double last = NAN, jump = 0;
    // `next` yields no frame at the end of the film, which ends the loop.
    for (int i = 0; auto pixels = frames.next(); ++i) {
        const auto screen = CGImage::make(
            pixels->width(), pixels->height(),
            std::vector<std::uint8_t>(pixels->data(),
                                      pixels->data() + pixels->bytesPerRow() * pixels->height()));
        // The 253 × 189 crop, scaled to 1012 × 756, is enlarged four times on each side.
        const auto film = scaledBitmap(*screen->cropping(CGRect(114, 83, 253, 189)), 1012, 756);
        // Passes the frame's own time, so the detector follows the face with the film's timing;
        // with --as-capture the picture is read mirrored.
        const auto faces = reader.read(*film, asCapture ? O::upMirrored : O::up, frames.lastTime());
        for (const auto& face : faces) {
            std::printf("%d id %lld yaw %.1f roll %.1f smile %.2f\n", i, (long long)face->trackId,
                        face->yaw, face->roll, face->smileLikelihood);
            // Compares each face with the one read before it, whatever its frame or track.
            if (!std::isnan(last)) jump = std::max(jump, std::abs(face->yaw - last));
            last = face->yaw;
        }
    }
    std::printf("largest jump between two frames %.1f\n", jump);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Measures the landmark detector's readings frame by frame");
    // Exactly one subcommand must be given, which lets the dispatch below fall through to `video`
    // when none of the others was chosen.
    app.require_subcommand(1);
    auto* held = app.add_subcommand("held-turns", "held turns of four people as phone films");
    // `held-turns` and `phone-films` bind the same variables, and `placings` and `jumps` share
    // `target` (40 unless given), so only the chosen subcommand's options are ever set.
    std::string renders, people, shares = "0.3,0.45,0.75", targets = "40,-40";
    bool frames = false;
    held->add_option("--renders", renders, "a folder of renders (PERSON/yaw+40.jpg)");
    held->add_option("--people", people, "the people to read, by name");
    held->add_option("--shares", shares, "the face's shares of the frame's width");
    held->add_option("--targets", targets, "the turns held, in degrees");
    held->add_flag("--frames", frames, "each frame's truth and readings (as is / as captured)");
    auto* films = app.add_subcommand("phone-films", "held turns as films and scenarios to run");
    std::string out;
    films->add_option("--renders", renders, "a folder of renders (PERSON/yaw+40.jpg)");
    films->add_option("--people", people, "the people to film, by name");
    films->add_option("--shares", shares, "the face's shares of the frame's width");
    films->add_option("--targets", targets, "the turns held, in degrees");
    films->add_option("--out", out, "the folder to write them into")->required();
    auto* hello = app.add_subcommand("video", "movie-hello.mp4's webcam picture");
    bool asCapture = false;
    hello->add_flag("--as-capture", asCapture, "mirrored, as a front camera shows it");
    auto* placed = app.add_subcommand("placings", "turned heads scaled and moved, read afresh");
    int target = 40;
    double short_ = 8;
    placed->add_option("--target", target, "the turn, in degrees");
    placed->add_option("--short", short_, "the least error printed, in degrees");
    auto* jump = app.add_subcommand("jumps", "a turned head followed as it is placed anew");
    std::string person = "baldman2", steps;
    jump->add_option("--person", person, "the person");
    jump->add_option("--target", target, "the turn, in degrees");
    jump->add_option("--steps", steps, "scale,dx,dy,scale,dx,dy...");
    // Returns from main with CLI11's exit code on a parse error or on --help, before any
    // subcommand runs.
    CLI11_PARSE(app, argc, argv);
    if (*jump)
        return jumps(person, target,
                     listOf<double>(steps, [](const std::string& s) { return std::stod(s); }));
    if (*placed) return placings(target, short_);
    if (*films) return phoneFilms(renders, people, shares, targets, out);
    if (*held) return heldTurns(renders, people, shares, targets, frames);
    return video(asCapture);
}
