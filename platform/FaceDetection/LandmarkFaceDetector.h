#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/FaceDetection/FaceDetector.h"
#include "platform/FaceDetection/FaceTracker.h"
#include "platform/FaceDetection/HogFaceFinder.h"
#include "platform/FaceDetection/LandmarkModel.h"
#include "platform/FaceDetection/PoseSmoother.h"

namespace platform {

class FaceShape;
class OrientedFrame;

// The face detector backend that finds faces in the frame's pixels: dlib's HOG face detector on a
// grey, upright, downscaled copy of the frame, then dlib's 68-point shape predictor on the face at
// full resolution. Positions are in the frame's bitmap pixels, like the recorded-faces backend's.
// It works on a serial queue of its own and answers on the main queue in submission order.
class LandmarkFaceDetector : public FaceDetector,
                             public std::enable_shared_from_this<LandmarkFaceDetector> {
  public:
    // A detector with the model at `modelPath` (loaded once per process); null with `error`
    // set, naming the path, when the model cannot be loaded.
    static std::shared_ptr<LandmarkFaceDetector> make(
        const FaceDetectorOptions& options, std::string& error,
        const std::string& modelPath = LandmarkModel::kDefaultPath);

    // Loads the model at `modelPath` and makes this backend the one FaceDetector::make builds in
    // the current environment. When the model cannot be loaded, returns the error (naming the
    // path) and leaves the environment's backend as it was.
    static std::optional<std::string> install(
        const std::string& modelPath = LandmarkModel::kDefaultPath);

    // The downscaled copy's shorter side, in pixels: faces of about 75 / 340 of the frame's
    // shorter side and larger are found (160 pixels at 720p).
    static constexpr double kScanSide = 340;
    // The most the scan's copy is enlarged by FaceDetectorOptions::upsample (a 1080p frame's
    // copy is then about 2400 × 1360 pixels).
    static constexpr double kMaxUpsample = 4;
    // Landmarks are fitted on the face at full resolution, or shrunk to this box side when larger.
    static constexpr double kFitSide = 200;
    // With tracking, a face of the last answer that the scan misses (a head turned past what the
    // frontal detector takes at its own threshold, about 40°) is looked for again around its last
    // box, shrunk so that the box is kFollowSide pixels, taking matches down to kFollowThreshold:
    // faces turned to 50° and more are kept, while the weaker matches are only taken where a face
    // just was. kFollowAnswers answers in a row found only so end the following (2 s at 30 frames
    // a second), so that a weak match in the background where a face left is never kept for long.
    static constexpr double kFollowSide = 110;
    static constexpr double kFollowThreshold = -0.8;
    static constexpr int kFollowAnswers = 60;
    // The near scan's box is taken only within this factor of the last box's size.
    static constexpr double kFollowGrowth = 1.5;
    // With tracking, a face whose box moved by at most kSteadyMove of its side and changed size
    // by at most kSteadyGrowth since the last answer is fitted in the last answer's box: the HOG
    // box of a still face jumps in steps of the scan's grid (5 to 12 % of the box) and of its
    // scales (a fifth), and the landmarks, fitted in the box, would jump with it (up to 10° of
    // yaw). Larger moves are the face's own and are followed at once.
    static constexpr double kSteadyMove = 0.1;
    static constexpr double kSteadyGrowth = 0.25;
    // Landmarks that fit no head are reported as no face (a miss, which a capture handles)
    // rather than as a made-up pose: the fitted head's points lie further than kMostResidual
    // (outer eye corners' distances, root mean square) from the landmarks, or the head is
    // drawn smaller than kLeastSpread of the box (the points collapsed inside a box that no
    // longer holds the face), or an eye lies outside the box or below kLowestEyes of its height
    // (eyes sit about a third of the way down; a face leaning 20° puts one at a half), or the
    // fitted head is turned more than kMostYaw degrees (it would show the camera the back of the
    // head: the fit took the points' mirror image for the face).
    static constexpr double kMostResidual = 0.08;
    static constexpr double kMostYaw = 90;
    static constexpr double kLeastSpread = 0.4;
    static constexpr double kLowestEyes = 0.6;
    // A face that only the near scan finds, last read turned kFarTurn degrees or more, whose
    // landmarks now read it turned less than kFarTurn and more than kFarDrop less than that
    // reading, is refused: the frontal scan would find a face turned back that far, and a head
    // does not turn back kFarDrop degrees in a frame unseen by it; it is the predictor drawing a
    // face turned less over one turned far (the naval officer turned 45° read 25°, then 6°).
    static constexpr double kFarTurn = 30;
    static constexpr double kFarDrop = 10;
    // The most degrees a head turns (or leans) between two frames: a quick turn of the head peaks
    // near 300° a second, 10° a frame at 30 frames a second. A followed face whose reading departs
    // further than this from its last one, or whose landmarks fit no head, is fitted again
    // starting from its last points moved with its box (the predictor, started from its frontal
    // mean shape in a box that moved, can settle on a face turned far less over one held turned
    // 40°); that fit is passed on when neither its yaw nor its roll departs further, and the first
    // one otherwise (a jump both read is the head's own). Every reading passed on is one fit's.
    static constexpr double kMostTurn = 10;
    // A followed face found in place (its box barely moved, see kSteadyMove) whose landmarks
    // fit no head is reported with its last reading for up to kKeepSeconds rather than dropped:
    // the predictor draws a turned face badly on a few frames while the person is plainly
    // there. Longer, a person who left might linger.
    static constexpr double kKeepSeconds = 0.25;

    LandmarkFaceDetector(const FaceDetectorOptions& options,
                         std::shared_ptr<const LandmarkModel> model);

    void detect(const DetectorImage& image, Completion completion) override;

    // Forgets the faces followed so far, after the pictures already submitted: the next picture
    // is a new film, whose faces get identifiers from 1 again.
    void startAfresh();

  private:
    struct Answer {
        std::optional<Faces> faces;
        std::shared_ptr<const FaceDetectionError> error;
    };

    Answer answerFor_(const DetectorImage& image);
    Faces facesIn_(const OrientedFrame& frame, double time);
    double upsample_() const;
    // Adds to `boxes` (upright pixels, the scan's) the faces of the last answer that they miss,
    // and those lost within the tracker's grace, found again near where they were last seen.
    void follow_(const OrientedFrame& frame, std::vector<CGRect>& boxes, double time);
    // The box of a face around `last` (upright pixels) that overlaps it, best first, or nothing.
    std::optional<CGRect> findNear_(const OrientedFrame& frame, const CGRect& last);
    // `box`, or the last answer's box of the face it holds when that face has barely moved.
    // `scanned`: whether the frontal scan found `box`.
    CGRect steadied_(const CGRect& box, bool scanned) const;
    // Whether the landmarks fitted in `box` (upright pixels) lie on a head in that box turned at
    // least `leastYaw` degrees.
    static bool plausible_(const FaceShape& shape, const CGRect& box, double leastYaw);
    // Whether `box` moved by at most kSteadyMove of `last`'s side and changed size by at most
    // kSteadyGrowth of it.
    static bool barelyMoved_(const CGRect& box, const CGRect& last);

    // Landmarks (upright pixels) fitted in `box` and their yaw and roll; `next`, when they were
    // fitted from earlier points, the points the next frame's fit starts from instead of these.
    struct Start {
        LandmarkModel::Shape points;
        CGRect box;
        double yaw = 0;
        double roll = 0;
    };
    struct Fit : Start {
        std::optional<Start> next;
    };
    // A face of the last answer: the box (upright pixels) it was fitted in, whether the frontal
    // scan found that box, the points a fit from its last points starts from, the face as
    // answered, when it was measured and how many answers in a row have repeated it since.
    struct Fitted {
        CGRect box;
        bool scanned = false;
        Start start;
        std::shared_ptr<const DetectedFace> face;
        double seenAt = 0;
        int kept = 0;
    };
    // The landmarks (upright pixels) of the face `box` holds, fitted from `start` (upright pixels)
    // or, without one, from the predictor's mean shape, when they lie on a head (plausible_).
    std::optional<LandmarkModel::Shape> pointsIn_(const OrientedFrame& frame, const CGRect& box,
                                                  double leastYaw,
                                                  const LandmarkModel::Shape* start) const;
    // The landmarks of the face `box` holds; for a face of the last answer (`last`), fitted again
    // from its last points when the first fit departs by more than a head turns in a frame.
    std::optional<Fit> followedFitIn_(const OrientedFrame& frame, const CGRect& box,
                                      double leastYaw, const Fitted* last) const;
    // The last answer's face whose fitted box `box` overlaps most, if any overlaps enough.
    const Fitted* lastFitIn_(const CGRect& box) const;
    std::shared_ptr<DetectedFace> faceOf_(const OrientedFrame& frame, const CGRect& box,
                                          const LandmarkModel::Shape& points) const;

    const std::shared_ptr<const LandmarkModel> model_;
    const std::shared_ptr<DispatchQueue> queue_;
    const std::shared_ptr<DispatchQueue> mainQueue_;
    // Used on queue_ only.
    HogFaceFinder finder_;
    FaceTracker tracker_;
    // The last answer's faces, when tracking: their boxes (upright pixels) and how many answers
    // in a row only the near scan has found them.
    struct Followed {
        CGRect box;
        int nearOnly = 0;
        CGRect from;        // the box it was looked for around
        double seenAt = 0;  // when its landmarks were last fitted
        int missed = 0;     // answers in a row the near scan found nothing around `box`
        // The box the face was last fitted in and its reading there, before steadying.
        CGRect fit;
        double yaw = 0;
    };
    std::vector<Followed> followed_;
    // Followed faces the near scan lost, looked for again where they were last seen while the
    // tracker would still give them back their identifier: a head turned too far for the scan
    // for a moment is found again as it turns back.
    std::vector<Followed> lost_;
    // The last answer's faces, when tracking, and the boxes of the faces lost for a moment.
    std::vector<Fitted> fitBoxes_;
    PoseSmoother smoother_;
};

}  // namespace platform
