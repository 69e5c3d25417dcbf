/*
 * Turns a list of scripted keyframes, sorted by time, into the detector's answer for any instant.
 * at() uses a binary search to find the keyframe in force. It then pairs each of that keyframe's
 * faces with the face of the same trackId in the next keyframe and blends the two by how far t
 * lies between them. record() turns the blended scenario face into a detected-face record, and
 * Answer::attachments() wraps those records, or an error, in the attachments that the
 * recorded-faces detector reads.
 */
#include "host/scenario/Timeline.h"

#include <algorithm>
#include <cmath>

#include "platform/FaceDetection/FaceDetector.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"

namespace host {
namespace {

using platform::LandmarkPoint;

// Both values interpolated when both are given; otherwise the earlier value holds.
template <typename T, typename Mix>
std::optional<T> mixOptional(const std::optional<T>& a, const std::optional<T>& b, Mix mix) {
    // An eye or box given only in the later keyframe stays absent until that keyframe's own
    // instant, because the result then is the empty `a`.
    return a && b ? std::optional<T>(mix(*a, *b)) : a;
}

// `f` is 0 at a's instant and nears 1 toward b's; for example, yaw 10 to 30 at f = 0.25 gives 15.
ScenarioFace interpolate(const ScenarioFace& a, const ScenarioFace& b, double f) {
    auto mix = [f](double x, double y) { return std::lerp(x, y, f); };
    auto mixPoint = [&](const LandmarkPoint& p, const LandmarkPoint& q) {
        return LandmarkPoint{mix(p.x, q.x), mix(p.y, q.y)};
    };
    auto mixBox = [&](const platform::CGRect& r, const platform::CGRect& s) {
        // Origin and size are blended apart, so at f = 0.5 a box from origin 0, width 100 to
        // origin 20, width 60 has origin 10, width 80.
        return platform::CGRect(mix(r.origin.x, s.origin.x), mix(r.origin.y, s.origin.y),
                                mix(r.width(), s.width()), mix(r.height(), s.height()));
    };
    // Starting from a copy of `a` keeps its trackId and any field not blended below.
    ScenarioFace face = a;
    face.leftEye = mixOptional(a.leftEye, b.leftEye, mixPoint);
    face.rightEye = mixOptional(a.rightEye, b.rightEye, mixPoint);
    face.yaw = mix(a.yaw, b.yaw);
    face.roll = mix(a.roll, b.roll);
    face.smile = mix(a.smile, b.smile);
    face.leftEyeOpen = mix(a.leftEyeOpen, b.leftEyeOpen);
    face.rightEyeOpen = mix(a.rightEyeOpen, b.rightEyeOpen);
    face.boundingBox = mixOptional(a.boundingBox, b.boundingBox, mixBox);
    return face;
}

platform::CGRect boxAroundEyes(const ScenarioFace& face) {
    // With either eye missing the box is the zero rectangle.
    if (!face.leftEye || !face.rightEye) return platform::CGRect::zero();
    const auto& l = *face.leftEye;
    const auto& r = *face.rightEye;
    // Eyes at (100,200) and (140,200) are 40 apart, so side is 120 and the box is (60,140) with
    // size 120 by 120, centred at (120,200).
    double side = 3 * std::hypot(r.x - l.x, r.y - l.y);
    return {(l.x + r.x) / 2 - side / 2, (l.y + r.y) / 2 - side / 2, side, side};
}

}  // namespace

platform::DetectedFace Timeline::record(const ScenarioFace& face) {
    platform::DetectedFace record;
    // A scripted box always wins; the square from the eyes is used only without one.
    record.boundingBox = face.boundingBox.value_or(boxAroundEyes(face));
    record.trackId = face.trackId;
    record.yaw = face.yaw;
    record.roll = face.roll;
    record.smileLikelihood = face.smile;
    record.leftEyeOpenLikelihood = face.leftEyeOpen;
    record.rightEyeOpenLikelihood = face.rightEyeOpen;
    // Landmarks only for the eyes present, left before right.
    if (face.leftEye) record.landmarks.push_back({platform::LandmarkKind::leftEye, *face.leftEye});
    if (face.rightEye) {
        record.landmarks.push_back({platform::LandmarkKind::rightEye, *face.rightEye});
    }
    return record;
}

platform::CMSampleBuffer::Attachments Timeline::Answer::attachments() const {
    // An error answer carries no faces at all.
    if (error)
        return {{platform::kDetectionErrorAttachment, std::string("Scripted detector error.")}};
    platform::FaceDetector::Faces records;
    for (const auto& face : faces)
        records.push_back(std::make_shared<platform::DetectedFace>(face));
    return {{platform::kDetectedFacesAttachment, std::move(records)}};
}

Timeline::Answer Timeline::at(double t) const {
    // The first keyframe strictly later than t, so with keyframes at 0, 1 and 2 a frame at t = 1
    // uses the one at 1 and blends toward 2.
    auto next = std::upper_bound(keyframes_.begin(), keyframes_.end(), t,
                                 [](double time, const Keyframe& k) { return time < k.t; });
    // Before the first keyframe, or with none, the answer is no error and no faces.
    if (next == keyframes_.begin()) return {};
    const Keyframe& current = *std::prev(next);
    // No faces are reported alongside an error.
    if (current.error) return {true, {}};
    Answer answer;
    for (const auto& face : current.faces) {
        const ScenarioFace* later = nullptr;
        // After the last keyframe there is nothing to blend toward, so faces hold as they are.
        if (next != keyframes_.end()) {
            auto found = std::find_if(next->faces.begin(), next->faces.end(),
                                      [&](const auto& f) { return f.trackId == face.trackId; });
            if (found != next->faces.end()) later = &*found;
        }
        // Keyframes at 1.0 and 3.0 with t = 1.5 give f = 0.25; strictly increasing times keep the
        // divisor positive.
        answer.faces.push_back(record(
            later ? interpolate(face, *later, (t - current.t) / (next->t - current.t)) : face));
    }
    return answer;
}

}  // namespace host
