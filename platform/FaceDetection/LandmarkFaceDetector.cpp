#include "platform/FaceDetection/LandmarkFaceDetector.h"

#include <algorithm>
#include <cmath>

#include "platform/FaceDetection/FaceShape.h"
#include "platform/FaceDetection/OrientedFrame.h"

namespace platform {

namespace {

std::shared_ptr<const FaceDetectionError> errorWith(std::string description) {
    return std::make_shared<const FaceDetectionError>(FaceDetectionError{std::move(description)});
}

CGRect scaled(const CGRect& box, const GrayPlane& plane) {
    const CGPoint a = plane.toFrame(CGPoint{box.minX(), box.minY()});
    const CGPoint b = plane.toFrame(CGPoint{box.maxX(), box.maxY()});
    return CGRect(a.x, a.y, b.x - a.x, b.y - a.y);
}

}  // namespace

std::shared_ptr<LandmarkFaceDetector> LandmarkFaceDetector::make(const FaceDetectorOptions& options,
                                                                 std::string& error,
                                                                 const std::string& modelPath) {
    auto model = LandmarkModel::load(modelPath, error);
    if (!model) return nullptr;
    return std::make_shared<LandmarkFaceDetector>(options, std::move(model));
}

std::optional<std::string> LandmarkFaceDetector::install(const std::string& modelPath) {
    std::string error;
    auto model = LandmarkModel::load(modelPath, error);
    if (!model) return error;
    FaceDetector::setFactory([model](const FaceDetectorOptions& options) {
        return std::make_shared<LandmarkFaceDetector>(options, model);
    });
    return std::nullopt;
}

LandmarkFaceDetector::LandmarkFaceDetector(const FaceDetectorOptions& options,
                                           std::shared_ptr<const LandmarkModel> model)
    : FaceDetector(options),
      model_(std::move(model)),
      queue_(DispatchQueue::make("com.lumora.LandmarkFaceDetector")),
      mainQueue_(DispatchQueue::main()) {}

void LandmarkFaceDetector::detect(const DetectorImage& image, Completion completion) {
    // The serial queue keeps submission order, and so does the main queue it answers on. A block
    // dropped unrun (the environment ended) takes its completion with it.
    queue_->async([self = shared_from_this(), image, completion = std::move(completion)]() mutable {
        auto answer = std::make_shared<Answer>(self->answerFor_(image));
        self->mainQueue_->async([answer, completion = std::move(completion)] {
            if (completion) completion(std::move(answer->faces), std::move(answer->error));
        });
    });
}

void LandmarkFaceDetector::startAfresh() {
    queue_->async([self = shared_from_this()] {
        self->tracker_ = FaceTracker();
        self->followed_.clear();
        self->lost_.clear();
        self->fitBoxes_.clear();
        self->smoother_ = PoseSmoother();
    });
}

LandmarkFaceDetector::Answer LandmarkFaceDetector::answerFor_(const DetectorImage& image) {
    if (!image.sampleBuffer) return {std::nullopt, errorWith("The image has no sample buffer.")};
    auto pixels = CMSampleBufferGetImageBuffer(*image.sampleBuffer);
    if (!pixels) return {std::nullopt, errorWith("The image has no pixels.")};
    return {facesIn_(OrientedFrame(std::move(pixels), image.imageOrientation),
                     image.sampleBuffer->presentationTime()),
            nullptr};
}

FaceDetector::Faces LandmarkFaceDetector::facesIn_(const OrientedFrame& frame, double time) {
    const CGSize size = frame.uprightSize();
    const double shorter = std::min(size.width, size.height);
    const GrayPlane scan = frame.grayUpright(CGRect(0, 0, size.width, size.height),
                                             std::min(1.0, kScanSide / shorter) * upsample_());
    std::vector<CGRect> boxes;
    for (const CGRect& box : finder_.find(scan)) boxes.push_back(scaled(box, scan));
    const std::size_t scanned = boxes.size();
    if (options.tracking) {
        follow_(frame, boxes, time);
        for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = steadied_(boxes[i], i < scanned);
    }

    std::vector<std::shared_ptr<DetectedFace>> found;
    std::vector<CGRect> bitmapBoxes;
    std::vector<Fitted> fitted;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // A face only the near scan finds that was last read turned far is still turned far.
        double leastYaw = 0;
        if (options.tracking && i >= scanned && std::abs(followed_[i].yaw) >= kFarTurn)
            leastYaw = std::min(kFarTurn, std::abs(followed_[i].yaw) - kFarDrop);
        const Fitted* last = options.tracking ? lastFitIn_(boxes[i]) : nullptr;
        const auto fit = followedFitIn_(frame, boxes[i], leastYaw, last);
        if (!fit) {
            // A face the near scan found but whose landmarks fit no head is looked for again
            // where it was last seen well.
            if (options.tracking && i >= scanned) followed_[i].box = followed_[i].from;
            // One plainly in place keeps its last reading a little while.
            if (last && last->box == boxes[i] &&
                FaceTracker::within(kKeepSeconds, last->seenAt, last->kept + 1, time)) {
                Fitted kept = *last;
                ++kept.kept;
                bitmapBoxes.push_back(kept.face->boundingBox);
                found.push_back(std::make_shared<DetectedFace>(*kept.face));
                fitted.push_back(std::move(kept));
            }
            continue;
        }
        auto face = faceOf_(frame, boxes[i], fit->points);
        if (options.tracking) {
            followed_[i].seenAt = time;
            followed_[i].fit = boxes[i];
            followed_[i].yaw = face->yaw;
        }
        bitmapBoxes.push_back(face->boundingBox);
        fitted.push_back({boxes[i], i < scanned, fit->next.value_or(*fit), face, time, 0});
        found.push_back(std::move(face));
    }
    if (options.tracking) {
        // A lost face found again in place is fitted where it was last fitted, like one seen.
        for (const Followed& face : lost_) fitted.push_back({face.fit, false, {}, nullptr, 0, 0});
        fitBoxes_ = std::move(fitted);
        const auto ids = tracker_.assign(bitmapBoxes, time);
        for (std::size_t i = 0; i < found.size(); ++i) found[i]->trackId = ids[i];
        smoother_.steady(found);
    }
    return Faces(found.begin(), found.end());
}

double LandmarkFaceDetector::upsample_() const {
    return options.upsample >= 1 ? std::min(options.upsample, kMaxUpsample) : 1;
}

void LandmarkFaceDetector::follow_(const OrientedFrame& frame, std::vector<CGRect>& boxes,
                                   double time) {
    std::vector<Followed> now;
    for (const CGRect& box : boxes) now.push_back({box, 0, box, time, 0, box});
    std::vector<Followed> lost;
    // Whether a face of this answer already holds `box`.
    const auto taken = [&now](const CGRect& box) {
        return std::any_of(now.begin(), now.end(), [&](const Followed& face) {
            return FaceTracker::overlap(face.box, box) >= FaceTracker::kMinimumOverlap;
        });
    };
    const auto look = [&](const Followed& last) {
        if (taken(last.box) || last.nearOnly >= kFollowAnswers) return;
        const auto box = findNear_(frame, last.box);
        // Another face beside this one may be what the near scan finds.
        if (box && !taken(*box))
            now.push_back({*box, last.nearOnly + 1, last.box, last.seenAt, 0, last.fit, last.yaw});
        if (!box && FaceTracker::withinGrace(last.seenAt, last.missed + 1, time))
            lost.push_back({last.box, last.nearOnly + 1, last.from, last.seenAt, last.missed + 1,
                            last.fit, last.yaw});
    };
    for (const Followed& last : followed_) look(last);
    for (const Followed& last : lost_) look(last);
    for (std::size_t i = boxes.size(); i < now.size(); ++i) boxes.push_back(now[i].box);
    followed_ = std::move(now);
    lost_ = std::move(lost);
}

std::optional<CGRect> LandmarkFaceDetector::findNear_(const OrientedFrame& frame,
                                                      const CGRect& last) {
    // Twice the box around its centre: room for the head to move between two frames.
    const double side = std::max(last.width(), last.height());
    const CGRect area(last.midX() - side, last.midY() - side, 2 * side, 2 * side);
    const GrayPlane plane = frame.grayUpright(area, kFollowSide / side);
    if (plane.width == 0) return std::nullopt;
    for (const CGRect& box : finder_.find(plane, kFollowThreshold)) {
        const CGRect found = scaled(box, plane);
        // A box much smaller or larger than the last holds part of the face (the mouth and
        // chin of a head turned far) or more than it, not the face.
        const double foundSide = std::max(found.width(), found.height());
        if (FaceTracker::overlap(found, last) >= FaceTracker::kMinimumOverlap &&
            foundSide * kFollowGrowth >= side && foundSide <= kFollowGrowth * side)
            return found;
    }
    return std::nullopt;
}

CGRect LandmarkFaceDetector::steadied_(const CGRect& box, bool scanned) const {
    for (const Fitted& last : fitBoxes_) {
        // A box the scan found is never moved onto one only the near scan found: that one may
        // sit where a face turned far away left it, not where the face now is.
        if (scanned && !last.scanned) continue;
        if (barelyMoved_(box, last.box)) return last.box;
    }
    return box;
}

bool LandmarkFaceDetector::barelyMoved_(const CGRect& box, const CGRect& last) {
    const double side = std::max(last.width(), last.height());
    const double moved =
        std::max(std::abs(box.midX() - last.midX()), std::abs(box.midY() - last.midY()));
    const double grown =
        std::max(std::abs(box.width() - last.width()), std::abs(box.height() - last.height()));
    return moved <= kSteadyMove * side && grown <= kSteadyGrowth * side;
}

const LandmarkFaceDetector::Fitted* LandmarkFaceDetector::lastFitIn_(const CGRect& box) const {
    const Fitted* best = nullptr;
    double most = FaceTracker::kMinimumOverlap;
    for (const Fitted& last : fitBoxes_) {
        const double overlap = FaceTracker::overlap(box, last.box);
        if (last.face && overlap >= most) {
            best = &last;
            most = overlap;
        }
    }
    return best;
}

bool LandmarkFaceDetector::plausible_(const FaceShape& shape, const CGRect& box, double leastYaw) {
    const HeadPose& pose = shape.pose();
    const double side = std::max(box.width(), box.height());
    if (!(pose.scale > 0) || pose.residual > kMostResidual) return false;
    if (std::abs(pose.yaw) > kMostYaw || std::abs(shape.yaw()) < leastYaw) return false;
    if (pose.scale < kLeastSpread * side) return false;
    for (const CGPoint eye : {shape.leftEye(), shape.rightEye()}) {
        if (eye.x < box.minX() || eye.x > box.maxX() || eye.y < box.minY() ||
            eye.y > box.minY() + kLowestEyes * box.height())
            return false;
    }
    return true;
}

std::optional<LandmarkModel::Shape> LandmarkFaceDetector::pointsIn_(
    const OrientedFrame& frame, const CGRect& box, double leastYaw,
    const LandmarkModel::Shape* start) const {
    // The face and its surroundings at full resolution (shrunk when the face is large), room for
    // the predictor to turn it upright.
    const double side = std::max(box.width(), box.height());
    const CGRect area(box.midX() - side, box.midY() - side, 2 * side, 2 * side);
    const GrayPlane plane = frame.grayUpright(area, std::min(1.0, kFitSide / side));
    if (plane.width == 0) return std::nullopt;
    const CGPoint a = plane.fromFrame(CGPoint{box.minX(), box.minY()});
    const CGPoint b = plane.fromFrame(CGPoint{box.maxX(), box.maxY()});
    LandmarkModel::Shape startInPlane;
    if (start) {
        for (std::size_t i = 0; i < startInPlane.size(); ++i)
            startInPlane[i] = plane.fromFrame((*start)[i]);
    }
    LandmarkModel::Shape points =
        model_->fit(plane, CGRect(a.x, a.y, b.x - a.x, b.y - a.y), start ? &startInPlane : nullptr);
    for (auto& point : points) point = plane.toFrame(point);
    if (!plausible_(FaceShape(points, frame.mirrored()), box, leastYaw)) return std::nullopt;
    return points;
}

std::optional<LandmarkFaceDetector::Fit> LandmarkFaceDetector::followedFitIn_(
    const OrientedFrame& frame, const CGRect& box, double leastYaw, const Fitted* last) const {
    const auto fitOf = [&](const LandmarkModel::Shape& points) {
        const FaceShape shape(points, frame.mirrored());
        return Fit{{points, box, shape.yaw(), shape.roll()}, std::nullopt};
    };
    std::optional<Fit> fit;
    if (auto points = pointsIn_(frame, box, leastYaw, nullptr)) fit = fitOf(*points);
    if (!last || (fit && std::abs(fit->yaw - last->start.yaw) <= kMostTurn)) return fit;
    // The last points moved with the box.
    LandmarkModel::Shape start = last->start.points;
    const CGRect& from = last->start.box;
    for (CGPoint& p : start) {
        p = {box.minX() + (p.x - from.minX()) * box.width() / from.width(),
             box.minY() + (p.y - from.minY()) * box.height() / from.height()};
    }
    const auto points = pointsIn_(frame, box, leastYaw, &start);
    if (!points) return fit;
    Fit again = fitOf(*points);
    // Points that turned or leaned further than a head does in a frame are the predictor's.
    if (std::abs(again.yaw - last->start.yaw) > kMostTurn ||
        std::abs(again.roll - last->start.roll) > kMostTurn)
        return fit;
    // Passed on, but not a start for the next frame: fits started from fits drift (a still head
    // held at 40° read 41° to 48° over thirty frames).
    again.next = last->start;
    return again;
}

std::shared_ptr<DetectedFace> LandmarkFaceDetector::faceOf_(
    const OrientedFrame& frame, const CGRect& box, const LandmarkModel::Shape& points) const {
    auto face = std::make_shared<DetectedFace>();
    face->boundingBox = frame.toBitmap(box);
    const FaceShape shape(points, frame.mirrored());
    face->roll = shape.roll();
    face->yaw = shape.yaw();
    if (options.classification == FaceDetectorOptions::Classification::all) {
        face->smileLikelihood = shape.smileLikelihood();
        face->leftEyeOpenLikelihood = shape.leftEyeOpenLikelihood();
        face->rightEyeOpenLikelihood = shape.rightEyeOpenLikelihood();
    }
    if (options.landmarkDetection == FaceDetectorOptions::LandmarkDetection::all) {
        for (auto kind :
             {LandmarkKind::leftEye, LandmarkKind::rightEye, LandmarkKind::mouthLeft,
              LandmarkKind::mouthRight, LandmarkKind::mouthBottom, LandmarkKind::noseBase}) {
            const CGPoint p = frame.toBitmap(shape.landmark(kind));
            face->landmarks.push_back({kind, {p.x, p.y}});
        }
    }
    return face;
}

}  // namespace platform
