#include "host/screen/ScreenVideoWriter.h"

#include <libyuv/convert.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "platform/AVFoundation/EncoderObjects.h"
#include "platform/Rendering/ScreenPicture.h"

namespace host {
namespace {

constexpr int kTimescale = 90000;  // ticks per second of the video's clock
constexpr long long kLastDuration = kTimescale / 30;
// The fastest, to keep up with the drawing; the screen's flat colours compress well anyway (the
// first example at 2 pixels a point: 1.8 MB).
constexpr const char* kPreset = "ultrafast";
constexpr const char* kQuality = "20";  // x264's constant rate factor: lower is better

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

std::unique_ptr<ScreenVideoWriter> ScreenVideoWriter::create(const std::string& path,
                                                             std::string& error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = path + ": cannot be written (it is a folder)";
        return nullptr;
    }
    // Beside the file, so that the rename stays on one file system.
    std::string pattern = path + ".partial-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return nullptr;
    }
    // The permissions a file made by the program gets, not the temporary file's private ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return std::unique_ptr<ScreenVideoWriter>(new ScreenVideoWriter(path, pattern));
}

ScreenVideoWriter::ScreenVideoWriter(std::string path, std::string temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

ScreenVideoWriter::~ScreenVideoWriter() {
    codec_.reset();
    if (!finished_) ::unlink(temporary_.c_str());
}

bool ScreenVideoWriter::fail_(const std::string& what, int code) {
    if (!error_) error_ = path_ + ": " + what + (code ? " (" + avError(code) + ")" : "");
    return false;
}

bool ScreenVideoWriter::open_(int width, int height) {
    codec_ = std::make_unique<platform::EncoderObjects>();
    auto& c = *codec_;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return fail_("FFmpeg has no H.264 encoder (libx264)");
    int result = avformat_alloc_output_context2(&c.format, nullptr, "mp4", temporary_.c_str());
    if (result < 0) return fail_("cannot make an MP4 file", result);
    // No library versions or dates in the file: the same pictures give the same bytes.
    c.format->flags |= AVFMT_FLAG_BITEXACT;
    c.encoder = avcodec_alloc_context3(h264);
    c.stream = avformat_new_stream(c.format, nullptr);
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.encoder || !c.stream || !c.packet || !c.frame) return fail_("out of memory");
    c.encoder->width = width;
    c.encoder->height = height;
    c.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // As libyuv converts: BT.601, limited range; players told so show the colours drawn.
    c.encoder->colorspace = AVCOL_SPC_BT470BG;
    c.encoder->color_primaries = AVCOL_PRI_BT470BG;
    c.encoder->color_trc = AVCOL_TRC_SMPTE170M;
    c.encoder->color_range = AVCOL_RANGE_MPEG;
    c.encoder->time_base = {1, kTimescale};
    c.encoder->framerate = {30, 1};
    c.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    av_opt_set(c.encoder->priv_data, "preset", kPreset, 0);
    av_opt_set(c.encoder->priv_data, "crf", kQuality, 0);
    if ((result = avcodec_open2(c.encoder, h264, nullptr)) < 0) {
        return fail_("cannot open the H.264 encoder", result);
    }
    avcodec_parameters_from_context(c.stream->codecpar, c.encoder);
    c.stream->time_base = c.encoder->time_base;
    if ((result = avio_open(&c.format->pb, temporary_.c_str(), AVIO_FLAG_WRITE)) < 0) {
        return fail_("cannot be written", result);
    }
    AVDictionary* options = nullptr;
    // The index before the pictures, so that a browser plays the video as it loads.
    av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(c.format, &options);
    av_dict_free(&options);
    if (result < 0) return fail_("cannot be written", result);
    c.frame->format = c.encoder->pix_fmt;
    c.frame->width = width;
    c.frame->height = height;
    if ((result = av_frame_get_buffer(c.frame, 0)) < 0) return fail_("out of memory", result);
    return true;
}

void ScreenVideoWriter::append(const platform::ScreenPicture& picture, double t) {
    if (error_ || finished_) return;
    if (!codec_ && !open_(picture.width & ~1, picture.height & ~1)) return;
    auto& c = *codec_;
    // The video starts with its first picture.
    if (pictures_ == 0) start_ = t;
    long long pts = std::llround((t - start_) * kTimescale);
    if (pts <= lastPts_) return;
    if (picture.width < c.frame->width || picture.height < c.frame->height) {
        fail_("a picture smaller than the first");
        return;
    }
    int result = av_frame_make_writable(c.frame);
    if (result < 0) {
        fail_("out of memory", result);
        return;
    }
    // libyuv's ARGB is B, G, R, A in memory. Pictures are cut to the video's size, never scaled.
    libyuv::ARGBToI420(picture.bgra.data(), picture.width * 4, c.frame->data[0],
                       c.frame->linesize[0], c.frame->data[1], c.frame->linesize[1],
                       c.frame->data[2], c.frame->linesize[2], c.frame->width, c.frame->height);
    c.frame->pts = pts;
    if (lastPts_ >= 0) durations_[lastPts_] = pts - lastPts_;
    lastPts_ = pts;
    if ((result = avcodec_send_frame(c.encoder, c.frame)) < 0) {
        fail_("cannot encode a picture", result);
        return;
    }
    ++pictures_;
    encode_(false);
}

// Writes the packets the encoder has ready (all of them when flushing).
bool ScreenVideoWriter::encode_(bool flush) {
    auto& c = *codec_;
    if (flush) avcodec_send_frame(c.encoder, nullptr);
    while (true) {
        int result = avcodec_receive_packet(c.encoder, c.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail_("cannot encode a picture", result);
        // A picture lasts until the next one; the last one, as long as a camera frame. Without
        // durations the file would end where the last picture starts, and players drop it.
        auto duration = durations_.find(c.packet->pts);
        c.packet->duration = duration != durations_.end() ? duration->second : kLastDuration;
        if (duration != durations_.end()) durations_.erase(duration);
        av_packet_rescale_ts(c.packet, c.encoder->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        if ((result = av_interleaved_write_frame(c.format, c.packet)) < 0) {
            return fail_("cannot be written", result);
        }
    }
}

std::optional<std::string> ScreenVideoWriter::finish() {
    if (finished_) return error_;
    if (!error_ && pictures_ == 0) fail_("no picture to write");
    if (!error_ && encode_(true)) {
        int result = av_write_trailer(codec_->format);
        if (result < 0) {
            fail_("cannot be written", result);
        } else if ((result = avio_closep(&codec_->format->pb)) < 0) {
            fail_("cannot be written", result);
        }
    }
    codec_.reset();
    if (!error_) {
        std::error_code failure;
        std::filesystem::rename(temporary_, path_, failure);
        if (failure) fail_("cannot be written (" + failure.message() + ")");
    }
    if (error_) ::unlink(temporary_.c_str());
    finished_ = true;
    return error_;
}

}  // namespace host
