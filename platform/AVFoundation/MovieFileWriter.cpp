/*
 * Encodes camera frames into a Motion-JPEG QuickTime file through FFmpeg. create reserves the
 * file; the first append sizes and opens the encoder, muxer and file, then every append converts
 * BGRA to full-range YUV, stamps a strictly increasing time and writes the packets at once; finish
 * flushes the encoder and writes the trailer. Every failure goes through fail_, which keeps the
 * first error, stops later work, and makes finish or destruction remove the file. Calls must come
 * from one thread.
 */
#include "platform/AVFoundation/MovieFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "platform/AVFoundation/EncoderObjects.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

namespace {

// Domain of every error the writer reports.
constexpr const char* kDomain = "AVFoundationErrorDomain";
// Frame times are counted in these ticks: a frame 0.5 s after the first gets pts 45000.
constexpr int kTimescale = 90000;  // ticks per second of the movie's clock
constexpr int kQuality = 3;        // JPEG quantiser scale: 1 best … 31 worst
// Duration given to the first frame's packet: llround(90000 / 30) = 3000 ticks.
constexpr double kDefaultFrameDuration = 1.0 / 30;

std::string avError(int code) {
    // Zeroed so the text ends even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Clockwise rotation that shows a frame of the sensor's orientation (landscape right) upright.
int clockwiseRotation(AVCaptureVideoOrientation orientation) {
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait:
            return 90;
        case AVCaptureVideoOrientation::landscapeLeft:
            return 180;
        case AVCaptureVideoOrientation::portraitUpsideDown:
            return 270;
        case AVCaptureVideoOrientation::landscapeRight:
            break;
    }
    // Landscape right needs no turn; 0 with no mirroring means open_ writes no display matrix.
    return 0;
}

// The stream's display matrix, made for it.
std::int32_t* newDisplayMatrix(AVStream* stream) {
    // A 3×3 matrix of 32-bit fixed-point values, the layout FFmpeg's display-matrix side data
    // uses.
    constexpr size_t size = 9 * sizeof(std::int32_t);
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    AVPacketSideData* data = av_packet_side_data_new(&stream->codecpar->coded_side_data,
                                                     &stream->codecpar->nb_coded_side_data,
                                                     AV_PKT_DATA_DISPLAYMATRIX, size, 0);
    return data ? reinterpret_cast<std::int32_t*>(data->data) : nullptr;
#else
    return reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size));
#endif
}

}  // namespace

// The FFmpeg objects of one movie, released together.
struct MovieFileWriter::Codec : EncoderObjects {
    // Source size the current scaler was built for; append rebuilds the scaler when a frame
    // differs.
    int scalerWidth = 0;
    int scalerHeight = 0;
};

std::unique_ptr<MovieFileWriter> MovieFileWriter::create(const std::string& path,
                                                         AVCaptureVideoOrientation orientation,
                                                         bool mirrored,
                                                         std::optional<NSError>& error) {
    // Made exclusively, so that a recording never overwrites a file that was there.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is read at once, before another call can change it.
        int code = errno;
        error = code == EEXIST ? NSError{kDomain, kErrorFileAlreadyExists,
                                         "Cannot Record: a file already exists at " + path}
                               : NSError{kDomain, kErrorUnknown,
                                         "Cannot Record: cannot create " + path + ": " +
                                             std::generic_category().message(code)};
        return nullptr;
    }
    ::close(fd);
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<MovieFileWriter>(new MovieFileWriter(path, orientation, mirrored));
}

MovieFileWriter::MovieFileWriter(std::string path, AVCaptureVideoOrientation orientation,
                                 bool mirrored)
    : path_(std::move(path)), orientation_(orientation), mirrored_(mirrored) {}

MovieFileWriter::~MovieFileWriter() {
    // An unfinished writer removes its file, including the empty one left by create when no frame
    // came.
    if (!finished_) discard_();
}

// Runs at the first append with that frame's size. Steps go muxer, encoder, stream, display
// matrix, file, header, frame, since the header needs the stream fully set up; a failure records
// an error and leaves the partial objects in codec_ for discard_.
bool MovieFileWriter::open_(int width, int height) {
    codec_ = std::make_unique<Codec>();
    Codec& c = *codec_;
    int result = avformat_alloc_output_context2(&c.format, nullptr, "mov", path_.c_str());
    if (result < 0) return fail_("no QuickTime muxer", result);
    const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!mjpeg || !(c.encoder = avcodec_alloc_context3(mjpeg))) {
        return fail_("no Motion-JPEG encoder");
    }
    AVCodecContext* e = c.encoder;
    e->width = width;
    e->height = height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->color_range = AVCOL_RANGE_JPEG;  // full-range YUV is what JPEG holds
    e->time_base = AVRational{1, kTimescale};
    e->flags |= AV_CODEC_FLAG_QSCALE;
    e->global_quality = FF_QP2LAMBDA * kQuality;
    // Containers that want the codec's header out of band get it as extradata.
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(e, mjpeg, nullptr)) < 0) return fail_("encoder", result);

    c.stream = avformat_new_stream(c.format, nullptr);
    if (!c.stream) return fail_("no stream");
    if ((result = avcodec_parameters_from_context(c.stream->codecpar, e)) < 0) {
        return fail_("stream parameters", result);
    }
    // The muxer may change the stream's time base while writing the header, hence the rescale in
    // encode_.
    c.stream->time_base = e->time_base;
    if (int rotation = clockwiseRotation(orientation_); rotation != 0 || mirrored_) {
        if (std::int32_t* matrix = newDisplayMatrix(c.stream)) {
            av_display_rotation_set(matrix, rotation);
            // Flips left and right after the rotation is set.
            if (mirrored_) av_display_matrix_flip(matrix, 1, 0);
        }
    }
    if ((result = avio_open(&c.format->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0) {
        return fail_("cannot open " + path_, result);
    }
    if ((result = avformat_write_header(c.format, nullptr)) < 0) {
        return fail_("header", result);
    }

    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.frame || !c.packet) return fail_("out of memory");
    c.frame->format = e->pix_fmt;
    c.frame->width = width;
    c.frame->height = height;
    c.frame->color_range = AVCOL_RANGE_JPEG;
    c.frame->quality = e->global_quality;
    // 0 lets FFmpeg choose the buffer alignment.
    if ((result = av_frame_get_buffer(c.frame, 0)) < 0) return fail_("frame", result);
    return true;
}

void MovieFileWriter::append(const CVPixelBuffer& pixels, double presentationTime) {
    // After finish or any failure, frames are dropped silently.
    if (finished_ || error_) return;
    if (!codec_ && !open_(pixels.width(), pixels.height())) return;
    Codec& c = *codec_;
    // Frames of a new size are scaled to the movie's size: with a 1920×1080 movie, a 1280×720
    // frame gets a 1280×720 → 1920×1080 scaler.
    if (!c.scaler || c.scalerWidth != pixels.width() || c.scalerHeight != pixels.height()) {
        sws_freeContext(c.scaler);
        c.scaler = sws_getContext(pixels.width(), pixels.height(), AV_PIX_FMT_BGRA, c.frame->width,
                                  c.frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr);
        if (!c.scaler) {
            fail_("scaler");
            return;
        }
        c.scalerWidth = pixels.width();
        c.scalerHeight = pixels.height();
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // BT.601 coefficients, full-range input and output to match the frame's JPEG range; 1 <<
        // 16 is 1.0 for contrast and saturation in 16.16 fixed point.
        sws_setColorspaceDetails(c.scaler, bt601, 1, bt601, /*dstRange full=*/1, 0, 1 << 16,
                                 1 << 16);
    }
    // The encoder may still reference the buffers sent with the previous frame, so they are copied
    // if shared.
    int result = av_frame_make_writable(c.frame);
    if (result < 0) {
        fail_("frame", result);
        return;
    }
    // BGRA is packed, so there is one plane.
    const std::uint8_t* source[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {int(pixels.bytesPerRow()), 0, 0, 0};
    sws_scale(c.scaler, source, sourceStride, 0, pixels.height(), c.frame->data, c.frame->linesize);

    // Ticks since the first frame, strictly increasing as the container requires.
    if (frames_ == 0) firstTime_ = presentationTime;
    double ticks = (presentationTime - firstTime_) * kTimescale;
    long long pts = std::isfinite(ticks) ? std::llround(ticks) : lastPts_ + 1;
    // Example: first frame at 10.0 s gives pts 0 (above lastPts_ −1); 10.0333 s gives 3000; a
    // repeated time or a NaN gives the previous pts + 1.
    if (pts <= lastPts_) pts = lastPts_ + 1;
    // The step becomes the packet duration in encode_, since each frame's packets are drained
    // right after it is sent.
    lastStep_ = frames_ == 0 ? std::llround(kDefaultFrameDuration * kTimescale) : pts - lastPts_;
    lastPts_ = pts;
    c.frame->pts = pts;

    if ((result = avcodec_send_frame(c.encoder, c.frame)) < 0) {
        fail_("encoding", result);
    } else if (encode_()) {
        // Only frames whose packets were written count, and finish reports no data when none did.
        ++frames_;
    }
}

// Drains every ready packet; EAGAIN (needs more input) and EOF (flushed) both end the loop as
// success.
bool MovieFileWriter::encode_() {
    Codec& c = *codec_;
    for (;;) {
        int result = avcodec_receive_packet(c.encoder, c.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail_("encoding", result);
        c.packet->duration = lastStep_;
        // From the encoder's 1/90000 ticks to whatever time base the muxer settled on.
        av_packet_rescale_ts(c.packet, c.encoder->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        if ((result = av_interleaved_write_frame(c.format, c.packet)) < 0) {
            return fail_("writing", result);
        }
    }
}

std::optional<NSError> MovieFileWriter::finish() {
    // A repeated call answers the first result again.
    if (finished_) return error_;
    // No frame also means codec_ may be null, so the error keeps the code below from touching it.
    if (!error_ && frames_ == 0) {
        error_ = NSError{kDomain, kErrorNoDataCaptured, "Cannot Record: no frames were captured"};
    }
    if (!error_) {
        // A null frame flushes the encoder, and encode_ writes what remains.
        int result = avcodec_send_frame(codec_->encoder, nullptr);
        if (result < 0) {
            fail_("encoding", result);
        } else if (encode_()) {
            if ((result = av_write_trailer(codec_->format)) < 0) {
                fail_("trailer", result);
            } else if ((result = avio_closep(&codec_->format->pb)) < 0) {
                fail_("closing", result);
            }
        }
    }
    finished_ = true;
    if (error_) {
        discard_();
    } else {
        // On success the objects are released and the file kept.
        codec_.reset();
    }
    return error_;
}

bool MovieFileWriter::fail_(const std::string& what, int code) {
    if (!error_) {
        // The message reads "Cannot Record: what", plus FFmpeg's text when code is negative; later
        // failures keep the first message.
        error_ = NSError{kDomain, kErrorUnknown,
                         "Cannot Record: " + what + (code < 0 ? ": " + avError(code) : "")};
    }
    return false;
}

void MovieFileWriter::discard_() {
    // The objects go first so the file is closed before removal; a removal failure is ignored.
    codec_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace platform
