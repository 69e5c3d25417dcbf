/*
 * Two measuring tests that print readings rather than check them, each skipped unless its
 * environment variable is set. The first builds, for each person, face share and target turn, a
 * film of a held turn from JPEG renders. It reads every frame twice: as it is with the fixture's
 * detector, and mirrored and turned upright as a front camera gives it with a second detector made
 * from the screen options. For each film it prints the hold's range, identifier counts, misses,
 * the gap between the two yaw readings and the largest smile. The second reads each frame of a
 * video's cropped, enlarged webcam region and prints each face's identifier, yaw and roll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

#include "DetectorFixture.h"
#include "VideoFrames.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "support/PhoneFilm.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;
using namespace detector_test;
using test_support::PhoneFilm;
using O = UIImage::Orientation;

// Measures (does not test) held turns of the people of a folder of renders named by
// LUMORA_POSE_DIR (PERSON/yaw+40.jpg, every 5°), as films read as they are and as the capture
// sees them (mirrored, from a front camera held upright); skipped without it.
TEST_F(DetectorFixture, MeasureHeldTurns) {
    const char* dir = std::getenv("LUMORA_POSE_DIR");
    if (!dir) GTEST_SKIP() << "LUMORA_POSE_DIR names no folder of renders";
    const bool verbose = std::getenv("LUMORA_VERBOSE") != nullptr;
    std::string error;
    auto capture = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
    ASSERT_TRUE(capture) << error;
    // The answer comes through a callback that runs only once the simulated environment is idle,
    // so the lambda drains it before returning. A failed read, with no faces value, counts as no
    // faces.
    const auto seen = [&](std::shared_ptr<LandmarkFaceDetector>& d, const CGImage& bitmap, O o) {
        DetectorImage image(CMSampleBuffer::make(pixelsOf(bitmap)));
        image.imageOrientation = o;
        std::optional<FaceDetector::Faces> answer;
        d->detect(image, [&](auto faces, auto) { answer = faces.value_or(FaceDetector::Faces{}); });
        env.sim().runUntilIdle();
        return answer.value_or(FaceDetector::Faces{});
    };
    // LUMORA_PEOPLE replaces the list with one name; it is not split on commas.
    const char* people = std::getenv("LUMORA_PEOPLE");
    std::vector<std::string> names = {"astronaut", "hopper", "baldman1", "baldman2"};
    if (people) names = {people};
    const char* targetsEnv = std::getenv("LUMORA_TARGETS");
    std::vector<int> targets = {40, -40};
    // LUMORA_TARGETS is a comma-separated list read with atoi, so "40,-20" gives {40, -20} and a
    // piece that is not a number gives 0.
    if (targetsEnv) {
        targets.clear();
        for (std::string t = targetsEnv; !t.empty();) {
            targets.push_back(std::atoi(t.c_str()));
            const auto comma = t.find(',');
            t = comma == std::string::npos ? "" : t.substr(comma + 1);
        }
    }
    for (const auto& person : names) {
        std::map<int, std::shared_ptr<const CGImage>> pictures;
        // Each render is loaded once per yaw and kept in `pictures`. "%+03d" always signs and pads
        // to three characters, so 5 gives "yaw+05.jpg" and -40 gives "yaw-40.jpg".
        const auto picture = [&](int yaw) {
            auto& p = pictures[yaw];
            char name[16];
            std::snprintf(name, sizeof name, "yaw%+03d.jpg", yaw);
            if (!p) p = jpegFile(std::filesystem::path(dir) / person / name);
            return p;
        };
        std::vector<double> shares = {0.3, 0.45, 0.75};
        if (const char* only = std::getenv("LUMORA_SHARE")) shares = {std::atof(only)};
        for (double share : shares) {
            for (int target : targets) {
                // Both detectors start afresh for each film, so no track or box carries over from
                // the last film.
                detector->startAfresh();
                capture->startAfresh();
                const auto yaws = PhoneFilm::heldTurn(target, 0.5, 0.7, 0.3);
                std::set<std::int64_t> ids, captureIds;
                double smile = 0;
                // The hold's bounds start past any reading, so a film whose capture never read a
                // target frame prints 1000000000.0..-1000000000.0.
                double holdMin = 1e9, holdMax = -1e9, worstMirror = 0, sumMirror = 0;
                int compared = 0, missed = 0;
                std::string series;
                for (std::size_t i = 0; i < yaws.size(); ++i) {
                    const auto frame = PhoneFilm::frame(*picture(yaws[i]), yaws[i], 216, share);
                    const auto a = seen(detector, *frame, O::up);
                    // The capture's picture is the frame mirrored and then turned upright as a
                    // leftMirrored image. It is read with that orientation, so the detector must
                    // undo the turn itself.
                    const auto front =
                        UIImage(mirroredBitmap(*frame), 1, O::leftMirrored).uprightBitmap();
                    const auto c = seen(capture, *front, O::leftMirrored);
                    if (c.empty()) ++missed;
                    if (!c.empty()) smile = std::max(smile, c[0]->smileLikelihood);
                    for (const auto& f : a) ids.insert(f->trackId);
                    for (const auto& f : c) captureIds.insert(f->trackId);
                    // Only frames at the target yaw, the held part of the film, count towards the
                    // hold's range.
                    if (!c.empty() && yaws[i] == target) {
                        holdMin = std::min(holdMin, c[0]->yaw);
                        holdMax = std::max(holdMax, c[0]->yaw);
                    }
                    // Only frames that both detectors found count towards the mirror gap's mean
                    // and maximum.
                    if (!a.empty() && !c.empty()) {
                        const double d = std::abs(a[0]->yaw - c[0]->yaw);
                        worstMirror = std::max(worstMirror, d);
                        sumMirror += d;
                        ++compared;
                    }
                    // With LUMORA_MOUTH set, each capture frame prints how far each mouth corner
                    // lies from the line from the nose base to the mouth bottom. That distance is
                    // the cross product divided by the line's length. asym = (r − l)/(l + r), so l
                    // = 10 and r = 14 give 4/24 ≈ 0.17, and equal corners give 0.
                    if (std::getenv("LUMORA_MOUTH") && !c.empty()) {
                        std::map<LandmarkKind, LandmarkPoint> at;
                        for (const auto& l : c[0]->landmarks) at[l.type] = l.location;
                        const LandmarkPoint n = at[LandmarkKind::noseBase],
                                            m = at[LandmarkKind::mouthBottom];
                        const double len = std::hypot(m.x - n.x, m.y - n.y);
                        const auto off = [&](LandmarkPoint p) {
                            return std::abs((m.x - n.x) * (p.y - n.y) - (m.y - n.y) * (p.x - n.x)) /
                                   len;
                        };
                        const double l = off(at[LandmarkKind::mouthLeft]),
                                     r = off(at[LandmarkKind::mouthRight]);
                        std::printf("MOUTH %s %.2f %d yaw %.1f smile %.2f asym %.3f\n",
                                    person.c_str(), share, yaws[i], c[0]->yaw,
                                    c[0]->smileLikelihood, (r - l) / (l + r));
                    }
                    // The verbose series adds one cell per frame, "yaw:as-is/capture", with
                    // rounded readings or "-" for a miss, such as " 40:38/37".
                    if (verbose) {
                        char cell[64];
                        std::snprintf(
                            cell, sizeof cell, " %d:%s/%s", yaws[i],
                            a.empty() ? "-" : std::to_string(int(std::lround(a[0]->yaw))).c_str(),
                            c.empty() ? "-" : std::to_string(int(std::lround(c[0]->yaw))).c_str());
                        series += cell;
                    }
                }
                // When no frame was compared, 0 is printed in place of a division by zero.
                std::printf(
                    "%-9s %.2f %+d: capture hold %.1f..%.1f, ids %zu/%zu, missed %d, "
                    "mirror diff mean %.1f max %.1f, smile max %.2f%s\n",
                    person.c_str(), share, target, holdMin, holdMax, ids.size(), captureIds.size(),
                    missed, compared ? sumMirror / compared : 0.0, worstMirror, smile,
                    verbose ? ("\n   " + series).c_str() : "");
                // Flushing makes each film's line appear as soon as it is done, even if the run
                // stops early.
                std::fflush(stdout);
            }
        }
    }
}

// Measures (does not test) each frame's reading of movie-hello.mp4's webcam picture enlarged four
// times, as the detector tests read it; run with LUMORA_MEASURE_HELLO set.
TEST_F(DetectorFixture, MeasureTheVideo) {
    if (!std::getenv("LUMORA_MEASURE_HELLO")) GTEST_SKIP() << "LUMORA_MEASURE_HELLO is not set";
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    // The loop ends when next() gives no frame; i counts frames from 0.
    for (int i = 0; auto pixels = video.next(); ++i) {
        const auto screen = CGImage::make(
            pixels->width(), pixels->height(),
            std::vector<std::uint8_t>(pixels->data(),
                                      pixels->data() + pixels->bytesPerRow() * pixels->height()));
        // The webcam region, 253×189 at (114, 83), is scaled to 1012×756, four times each side.
        const auto film = scaledBitmap(*screen->cropping(CGRect(114, 83, 253, 189)), 1012, 756);
        // As the capture sees it: a front camera's mirror image.
        const auto faces =
            std::getenv("LUMORA_AS_CAPTURE") ? detect(*film, O::upMirrored) : detect(*film);
        for (const auto& face : faces)
            std::printf("%d id %lld yaw %.1f roll %.1f\n", i, (long long)face->trackId, face->yaw,
                        face->roll);
    }
}
