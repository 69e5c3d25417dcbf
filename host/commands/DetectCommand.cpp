#include "host/commands/DetectCommand.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "host/commands/PhotoHeader.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioDocument.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/CameraInput/VideoFrameConverter.h"
#include "platform/CameraInput/VideoInput.h"
#include "platform/CameraInput/VideoInputError.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Foundation/RegularFile.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/PNGDecoder.h"

namespace host {

namespace {

using platform::CVPixelBuffer;
using platform::FaceDetector;

// `value` to `digits` decimals, so that the line prints it short.
double rounded(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

nlohmann::ordered_json point(const platform::DetectedFace& face, platform::LandmarkKind kind) {
    const auto found = face.landmark(kind);
    if (!found) return nullptr;
    return {rounded(found->location.x, 1), rounded(found->location.y, 1)};
}

std::string line(const std::string& file, long frame, double t,
                 const platform::DetectedFace& face) {
    const auto& box = face.boundingBox;
    nlohmann::ordered_json json{{"file", file},
                                {"frame", frame},
                                {"t", rounded(t, 3)},
                                {"trackId", face.trackId},
                                {"box",
                                 {rounded(box.minX(), 1), rounded(box.minY(), 1),
                                  rounded(box.width(), 1), rounded(box.height(), 1)}},
                                {"leftEye", point(face, platform::LandmarkKind::leftEye)},
                                {"rightEye", point(face, platform::LandmarkKind::rightEye)},
                                {"yaw", rounded(face.yaw, 2)},
                                {"roll", rounded(face.roll, 2)},
                                {"smile", rounded(face.smileLikelihood, 3)},
                                {"leftEyeOpen", rounded(face.leftEyeOpenLikelihood, 3)},
                                {"rightEyeOpen", rounded(face.rightEyeOpenLikelihood, 3)}};
    // A file's name need not be UTF-8.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What puts a picture beyond a camera's (whatever its frame rate), or nothing.
std::optional<std::string> beyondLimits(long width, long height) {
    const long side = ScenarioParser::maximumCameraSide + 1;  // larger is as far beyond
    auto fault = ScenarioParser::beyondCameraLimits(int(std::min(width, side)),
                                                    int(std::min(height, side)), 0);
    if (!fault) return std::nullopt;
    // The size as the file gives it, not as clamped.
    auto message = fault->message;
    message.replace(0, message.find(" pixels"),
                    std::to_string(width) + " × " + std::to_string(height));
    return message;
}

// Pictures larger than a camera's are never decoded: a little more than its largest frame, for
// decoders that round the size up to their blocks.
constexpr int kLargestSide = ScenarioParser::maximumCameraSide;
constexpr int kLargestOtherSide = int(ScenarioParser::maximumCameraPixels / kLargestSide);
constexpr std::int64_t kMaxDecodedPixels =
    std::int64_t(kLargestSide + 64) * (kLargestOtherSide + 64);

// What a decoder takes: a camera's pictures, a larger one refused with `lead` and its size.
platform::PictureLimits cameraLimits(const std::string& lead) {
    platform::PictureLimits limits;
    limits.maxPixels = kMaxDecodedPixels;
    limits.refusal = [lead](int width, int height) -> std::optional<std::string> {
        auto beyond = beyondLimits(width, height);
        if (!beyond) return std::nullopt;
        return lead + *beyond;
    };
    return limits;
}

}  // namespace

DetectCommand::DetectCommand(std::shared_ptr<platform::LandmarkFaceDetector> detector,
                             platform::SimulatedEnvironment& environment, std::ostream& out,
                             bool asCapture)
    : detector_(std::move(detector)), environment_(environment), out_(out), asCapture_(asCapture) {}

int DetectCommand::run(const std::vector<std::string>& files, std::ostream& out,
                       std::ostream& errors, int upsample, bool asCapture) {
    platform::SimulatedEnvironment environment;
    platform::FaceDetectorOptions options;
    options.landmarkDetection = platform::FaceDetectorOptions::LandmarkDetection::all;
    options.classification = platform::FaceDetectorOptions::Classification::all;
    options.tracking = true;
    options.upsample = upsample;
    std::string error;
    auto detector = platform::LandmarkFaceDetector::make(options, error);
    if (!detector) {
        errors << "lumora-capture: " << error << "\n";
        return int(ExitStatus::badInput);
    }
    DetectCommand command(std::move(detector), environment, out, asCapture);
    bool allRead = true;
    for (const auto& file : files) {
        std::string fault;
        // One file's fault, even running out of memory, never stops the others.
        try {
            fault = command.detectIn_(file);
        } catch (const std::exception& unexpected) {
            fault = file + ": unexpected error: " + unexpected.what();
        }
        out.flush();
        if (!out) return int(ExitStatus::badInput);  // the rest would be lost too
        if (!fault.empty()) {
            errors << "lumora-capture: " << ScenarioDocument::printable(fault) << "\n";
            allRead = false;
        }
    }
    return int(allRead ? ExitStatus::success : ExitStatus::badInput);
}

std::string DetectCommand::detectIn_(const std::string& file) {
    // Each file is a film of its own: its faces are followed from the start.
    detector_->startAfresh();
    // At once: a file refused before any picture would leave the block holding the detector.
    environment_.sim().runUntilIdle();
    file_ = file;
    // Opened once: the file checked is the file read, whatever its name points at meanwhile.
    const auto opened = std::make_shared<platform::RegularFile>(file);
    std::string head;
    if (!opened->read(PhotoHeader::kPngSignature.size(), head)) {
        return file + ": cannot be read (" + opened->fault() + ")";
    }
    if (!PhotoHeader::isPhoto(head)) return readVideo_(opened);
    return readPhoto_(*opened);
}

// The photo's pixels as stored (an EXIF orientation is not applied).
std::string DetectCommand::readPhoto_(platform::RegularFile& photo) {
    std::string bytes;
    switch (photo.readWhole(kMaxPhotoBytes, bytes)) {
        case platform::RegularFile::Whole::tooLarge:
            return file_ + ": cannot be read (larger than the " +
                   std::to_string(kMaxPhotoBytes >> 20) + " MiB a photo may have)";
        case platform::RegularFile::Whole::unreadable:
            return file_ + ": cannot be read (" + photo.fault() + ")";
        case platform::RegularFile::Whole::read:
            break;
    }
    const auto size = PhotoHeader::size(bytes);
    if (!size) return file_ + ": not a readable PNG or JPEG photo";
    if (auto beyond = beyondLimits(size->width, size->height)) {
        return file_ + ": the photo is beyond a camera's limits: " + *beyond;
    }
    // The decoder judges the size it reads itself too: its walk through the file is the one
    // that counts.
    const auto limits = cameraLimits("is beyond a camera's limits: ");
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::string fault;
    const auto image = bytes.starts_with(PhotoHeader::kPngSignature)
                           ? platform::PNGDecoder::decode(data, fault, limits)
                           : platform::CGImageCreateWithJPEGData(data, fault, limits);
    if (!image) return file_ + ": the photo " + fault;
    const auto& bitmap = *image;
    show_(
        CVPixelBuffer::make(bitmap.width(), bitmap.height(), bitmap.bytesPerRow(), bitmap.pixels()),
        0, 0);
    return {};
}

// Each frame of the video as it is meant to be shown (its display turn applied).
std::string DetectCommand::readVideo_(const std::shared_ptr<const platform::RegularFile>& file) {
    const std::string& path = file_;
    try {
        const auto limits = cameraLimits("the film is beyond a camera's limits: ");
        const auto input = platform::VideoInput::openFile(file, path, limits);
        platform::VideoFrameConverter converter(input->displayTurn());
        std::optional<std::int64_t> start;
        long frame = 0;
        for (auto picture = input->nextFrame(); picture; picture = input->nextFrame(), ++frame) {
            // A film may change its size on the way.
            if (auto beyond = beyondLimits(picture->width, picture->height)) {
                return path + ": frame " + std::to_string(frame) +
                       " is beyond a camera's limits: " + *beyond;
            }
            const std::int64_t timestamp = platform::VideoInput::timestamp(*picture);
            double t = input->frameRate() > 0 ? frame / input->frameRate() : 0;
            if (timestamp != platform::VideoInput::kNoTimestamp) {
                if (!start) start = timestamp;
                t = input->seconds(timestamp, *start);
            }
            const auto size = converter.sensorDimensions(picture->width, picture->height);
            const auto pixels = converter.convert(*picture, frame, size);
            if (!pixels) return path + ": no frame of the video can be decoded";
            show_(pixels, frame, t);
        }
        if (frame == 0) return path + ": no frame of the video can be decoded";
    } catch (const platform::VideoInputError& unreadable) {
        if (unreadable.kind == platform::VideoInputError::Kind::unknownFormat) {
            return path + ": not a picture or film read here (PNG or JPEG photos; " +
                   platform::VideoInput::kFileFormatNames + " films)";
        }
        return unreadable.what();
    }
    return {};
}

void DetectCommand::show_(const Picture& pixels, long frame, double t) {
    platform::DetectorImage image(platform::CMSampleBuffer::make(pixels));
    // The capture's upright frame is the film's mirror image, as a front camera shows a person.
    if (asCapture_) image.imageOrientation = platform::UIImage::Orientation::upMirrored;
    detector_->detect(
        image, [this, file = file_, frame, t](std::optional<FaceDetector::Faces> faces, auto) {
            for (const auto& face : faces.value_or(FaceDetector::Faces{})) {
                out_ << line(file, frame, t, *face) << "\n";
            }
        });
    environment_.sim().runUntilIdle();
}

}  // namespace host
