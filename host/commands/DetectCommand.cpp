#include "host/commands/DetectCommand.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "host/run/ScenarioRunner.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/VideoFrameConverter.h"
#include "platform/Simulation/VideoInput.h"
#include "platform/Simulation/VideoInputError.h"
#include "platform/UIKit/UIImage.h"

namespace host {

namespace {

using platform::CVPixelBuffer;
using platform::FaceDetector;
using Picture = std::shared_ptr<const CVPixelBuffer>;
// Hears each upright picture of a file with its frame number and time.
using PictureSink = std::function<void(const Picture&, long frame, double t)>;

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
    return json.dump();
}

// Whether the file starts as a PNG or a JPEG file does.
bool isPhoto(const std::string& path) {
    unsigned char head[8] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return std::equal(png, png + 8, head) ||
           (head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff);
}

// The photo's pixels as stored (an EXIF orientation is not applied); false when unreadable.
bool readPhoto(const std::string& path, const PictureSink& sink) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto image = platform::UIImage::fromData(bytes);
    if (!image) return false;
    const auto& bitmap = *image->cgImage;
    sink(
        CVPixelBuffer::make(bitmap.width(), bitmap.height(), bitmap.bytesPerRow(), bitmap.pixels()),
        0, 0);
    return true;
}

// Each frame of the video as it is meant to be shown (its display turn applied); false when none
// can be read. Throws VideoInputError when the file cannot be opened as a video.
bool readVideo(const std::string& path, const PictureSink& sink) {
    platform::VideoInput input(path);
    platform::VideoFrameConverter converter(input.displayTurn());
    std::optional<std::int64_t> start;
    long frame = 0;
    for (auto picture = input.nextFrame(); picture; picture = input.nextFrame(), ++frame) {
        const std::int64_t timestamp = platform::VideoInput::timestamp(*picture);
        double t = input.frameRate() > 0 ? frame / input.frameRate() : 0;
        if (timestamp != platform::VideoInput::kNoTimestamp) {
            if (!start) start = timestamp;
            t = input.seconds(timestamp, *start);
        }
        const auto size = converter.sensorDimensions(picture->width, picture->height);
        const auto pixels = converter.convert(*picture, frame, size);
        if (!pixels) return false;
        sink(pixels, frame, t);
    }
    return frame > 0;
}

}  // namespace

int DetectCommand::run(const std::vector<std::string>& files, std::ostream& out,
                       std::ostream& errors, int upsample) {
    platform::SimulatedEnvironment environment;
    platform::FaceDetectorOptions options;
    options.landmarkDetection = platform::FaceDetectorOptions::LandmarkDetection::all;
    options.classification = platform::FaceDetectorOptions::Classification::all;
    options.tracking = true;
    options.upsample = upsample;
    bool allRead = true;
    for (const auto& file : files) {
        // A detector of its own, so that tracking identifiers start again with each file.
        std::string error;
        auto detector = platform::LandmarkFaceDetector::make(options, error);
        if (!detector) {
            errors << "lumora-capture: " << error << "\n";
            return int(ExitStatus::badInput);
        }
        const PictureSink sink = [&](const Picture& pixels, long frame, double t) {
            detector->detect(platform::DetectorImage(platform::CMSampleBuffer::make(pixels)),
                             [&](std::optional<FaceDetector::Faces> faces, auto) {
                                 for (const auto& face : faces.value_or(FaceDetector::Faces{})) {
                                     out << line(file, frame, t, *face) << "\n";
                                 }
                             });
            environment.sim().runUntilIdle();
        };
        std::string fault;
        try {
            if (isPhoto(file)) {
                if (!readPhoto(file, sink)) fault = file + ": not a readable PNG or JPEG photo";
            } else if (!readVideo(file, sink)) {
                fault = file + ": no frame of the video can be decoded";
            }
        } catch (const platform::VideoInputError& unreadable) {
            fault = unreadable.what();
        }
        out.flush();
        if (!fault.empty()) {
            errors << "lumora-capture: " << fault << "\n";
            allRead = false;
        }
    }
    return int(allRead ? ExitStatus::success : ExitStatus::badInput);
}

}  // namespace host
