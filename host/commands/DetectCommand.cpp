#include "host/commands/DetectCommand.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "host/commands/PhotoHeader.h"
#include "host/run/FaceReading.h"
#include "host/run/ProgressLine.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioDocument.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/CameraInput/VideoFileFrameSource.h"
#include "platform/CameraInput/VideoFrameConverter.h"
#include "platform/CameraInput/VideoInput.h"
#include "platform/CameraInput/VideoInputError.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Foundation/RegularFile.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/PNGDecoder.h"

namespace host {

namespace {

using platform::CVPixelBuffer;
using platform::FaceDetector;
using platform::UIImage;
using platform::VideoFrameConverter;

std::string line(const std::string& file, long frame, double t, const Json& reading) {
    Json json{{"file", file}, {"frame", frame}, {"t", FaceReading::rounded(t, 3)}};
    json.update(reading);
    // A file's name need not be UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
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

// A film's pictures: a camera's.
platform::PictureLimits filmLimits() {
    return cameraLimits("the film is beyond a camera's limits: ");
}

}  // namespace

DetectCommand::DetectCommand(std::shared_ptr<platform::LandmarkFaceDetector> detector,
                             platform::SimulatedEnvironment& environment, std::ostream& out,
                             bool asCapture, ProgressLine* progress, long files)
    : detector_(std::move(detector)),
      environment_(environment),
      out_(out),
      asCapture_(asCapture),
      progressLine_(progress),
      files_(files) {}

int DetectCommand::run(const std::vector<std::string>& files, std::ostream& out,
                       std::ostream& errors, int upsample, bool asCapture, ProgressLine* progress) {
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
    DetectCommand command(std::move(detector), environment, out, asCapture, progress,
                          long(files.size()));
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
        if (progress) progress->clear();
        if (!out) return int(ExitStatus::badInput);  // the rest would be lost too
        if (!fault.empty()) {
            errors << "lumora-capture: " << ScenarioDocument::printable(fault) << "\n";
            allRead = false;
        }
        ++command.filesDone_;
        command.progress_();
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
    // As a camera would film it: laid on its sensor as a film's picture is.
    const auto bitmap =
        asCapture_ ? platform::rotatedBitmap(*image, VideoFrameConverter::frontCameraTurn({}))
                   : image;
    show_(platform::CMSampleBuffer::make(CVPixelBuffer::make(
              bitmap->width(), bitmap->height(), bitmap->bytesPerRow(), bitmap->pixels())),
          0, 0);
    return {};
}

// Each frame of the film as a capture's camera gives it: through the frame source that films a
// video file for the capture, at the film's own size.
std::string DetectCommand::filmAsCapture_(
    const std::shared_ptr<const platform::RegularFile>& file) {
    std::string fault;
    try {
        auto withinLimits = [refusal = filmLimits().refusal](int width, int height, double) {
            return refusal(width, height);
        };
        platform::VideoFileFrameSource film(file, file_, std::nullopt, withinLimits);
        film.reportFault = [&fault](const std::string& why) { fault = why; };
        for (long frame = 0;; ++frame) {
            const auto t = film.frameTime(0, frame);
            auto buffer = t ? film.sampleBuffer(*t, film.nativeDimensions()) : nullptr;
            if (!buffer) break;
            show_(std::move(buffer), frame, *t);
        }
    } catch (const platform::VideoInputError& unreadable) {
        return unreadable.what();
    }
    return fault;
}

// Each frame of the video as it is meant to be shown (its display turn applied).
std::string DetectCommand::readVideo_(const std::shared_ptr<const platform::RegularFile>& file) {
    if (asCapture_) return filmAsCapture_(file);
    const std::string& path = file_;
    try {
        const auto limits = filmLimits();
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
            show_(platform::CMSampleBuffer::make(pixels), frame, t);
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

void DetectCommand::show_(platform::CMSampleBufferRef frame, long number, double t) {
    platform::DetectorImage image(std::move(frame));
    // The capture reads its camera's frames upright as the screen does with the phone upright.
    if (asCapture_) image.imageOrientation = VideoFrameConverter::kFrontCameraInPortrait;
    detector_->detect(image, [this, file = file_, number, t, orientation = image.imageOrientation](
                                 std::optional<FaceDetector::Faces> faces, auto) {
        const auto found = faces.value_or(FaceDetector::Faces{});
        // The same terminal may show both.
        if (progressLine_ && !found.empty()) progressLine_->clear();
        for (const auto& face : found) {
            out_ << line(file, number, t, FaceReading::of(*face, orientation)) << "\n";
        }
    });
    environment_.sim().runUntilIdle();
    ++framesRead_;
    progress_();
}

void DetectCommand::progress_() {
    if (!progressLine_) return;
    progressLine_->show([this](double elapsed) {
        return "files done: " + std::to_string(filesDone_) + " of " + std::to_string(files_) +
               ", frames read: " + std::to_string(framesRead_) + ", " +
               std::to_string(std::lround(double(framesRead_) / elapsed)) + " frames/s";
    });
}

}  // namespace host
