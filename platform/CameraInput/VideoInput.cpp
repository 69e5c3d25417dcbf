#include "platform/CameraInput/VideoInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "platform/CameraInput/VideoInputError.h"

namespace platform {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

const std::int32_t* displayMatrix(const AVStream& stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    const AVPacketSideData* data =
        av_packet_side_data_get(stream.codecpar->coded_side_data,
                                stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    bool whole = data && data->size >= 9 * sizeof(std::int32_t);
    return whole ? reinterpret_cast<const std::int32_t*>(data->data) : nullptr;
#else
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data && size >= 9 * sizeof(std::int32_t) ? reinterpret_cast<const std::int32_t*>(data)
                                                    : nullptr;
#endif
}

struct Vector {
    int x, y;
    bool operator==(const Vector&) const = default;
};

// Where a turn takes a direction of the picture (x to the right, y down).
Vector turned(Vector v, BitmapTurn turn) {
    if (turn.flipFirst) v.y = -v.y;
    for (int i = 0; i < turn.quarterTurns; ++i) v = {-v.y, v.x};
    return v;
}

int sign(std::int32_t value) {
    return value < 0 ? -1 : 1;
}

// The display matrix takes a picture point (p, q) to (a p + c q, b p + d q): the turn that
// sends the picture's x and y directions where the matrix does, to the nearest quarter turn.
BitmapTurn turnOfMatrix(const std::int32_t* m) {
    std::int64_t a = m[0], b = m[1], c = m[3], d = m[4];
    bool straight = std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c);
    Vector x = straight ? Vector{sign(m[0]), 0} : Vector{0, sign(m[1])};
    Vector y = straight ? Vector{0, sign(m[4])} : Vector{sign(m[3]), 0};
    for (int flip = 0; flip < 2; ++flip) {
        for (int quarterTurns = 0; quarterTurns < 4; ++quarterTurns) {
            BitmapTurn turn{quarterTurns, flip == 1};
            if (turned({1, 0}, turn) == x && turned({0, 1}, turn) == y) return turn;
        }
    }
    return {};
}

}  // namespace

void AVFrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

VideoInput::VideoInput(const std::string& url, const std::string& format, const Options& options,
                       double stallLimit)
    : VideoInput(url, url, format, options, stallLimit) {}

std::unique_ptr<VideoInput> VideoInput::openFile(const std::string& path,
                                                 const PictureLimits& limits) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw VideoInputError(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw VideoInputError(path, "a folder, not a file");
    if (!S_ISREG(status.st_mode)) throw VideoInputError(path, "not a regular file");
    // A path, never a URL ("tcp://…", "concat:…"): FFmpeg reads it, and whatever it names
    // inside (a playlist's entries), as local files only.
    return std::unique_ptr<VideoInput>(
        new VideoInput(path, "file:" + path, "", {{"protocol_whitelist", "file"}}, 0, limits));
}

VideoInput::VideoInput(const std::string& name, const std::string& url, const std::string& format,
                       const Options& options, double stallLimit, const PictureLimits& limits)
    : name_(name), stallLimit_(stallLimit) {
    const AVInputFormat* inputFormat = nullptr;
    if (!format.empty()) {
        static std::once_flag devices;
        std::call_once(devices, [] { avdevice_register_all(); });
        inputFormat = av_find_input_format(format.c_str());
        if (!inputFormat) throw VideoInputError(name, "FFmpeg has no input format " + format);
    }
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    if (!format_ || !packet_) throw VideoInputError(name, "out of memory");
    format_->interrupt_callback = {&VideoInput::interruptCallback_, this};
    // A device's own reads (V4L2's) block without asking the callback; without blocking they
    // come back empty, and readPacket_ asks it between tries.
    if (inputFormat && (inputFormat->flags & AVFMT_NOFILE)) format_->flags |= AVFMT_FLAG_NONBLOCK;
    arm_();
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options)
        av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    int result = avformat_open_input(&format_, url.c_str(), inputFormat, &dictionary);
    av_dict_free(&dictionary);
    if (result < 0) {
        format_ = nullptr;  // freed by the failed open
        av_packet_free(&packet_);
        throw VideoInputError(name, avError(result));
    }
    try {
        arm_();
        // Sizes a header gives are judged before anything is decoded: a decoder refused a
        // picture leaves its stream without a size.
        refuseBeyond_(limits, name);
        // Finding the streams may decode pictures too.
        std::vector<AVDictionary*> decoding(format_->nb_streams, nullptr);
        if (limits.maxPixels > 0) {
            for (auto& each : decoding) av_dict_set_int(&each, "max_pixels", limits.maxPixels, 0);
        }
        result = avformat_find_stream_info(format_, decoding.empty() ? nullptr : decoding.data());
        for (auto& each : decoding) av_dict_free(&each);
        if (result < 0) throw VideoInputError(name, avError(result));
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0) throw VideoInputError(name, "it holds no video stream");
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        if (!codec || parameters->width <= 0 || parameters->height <= 0) {
            throw VideoInputError(name, std::string("its video cannot be decoded (") +
                                            avcodec_get_name(parameters->codec_id) + ")");
        }
        refuseBeyond_(limits, name);
        decoder_ = avcodec_alloc_context3(codec);
        if (decoder_ && limits.maxPixels > 0) decoder_->max_pixels = limits.maxPixels;
        if (!decoder_ || avcodec_parameters_to_context(decoder_, parameters) < 0 ||
            (result = avcodec_open2(decoder_, codec, nullptr)) < 0) {
            throw VideoInputError(name, "its decoder cannot be opened");
        }
    } catch (...) {
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
        av_packet_free(&packet_);
        throw;
    }
}

void VideoInput::refuseBeyond_(const PictureLimits& limits, const std::string& name) const {
    if (!limits.refusal) return;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream& stream = *format_->streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        if (parameters.codec_type != AVMEDIA_TYPE_VIDEO || parameters.width <= 0 ||
            parameters.height <= 0 || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            continue;
        }
        if (auto refusal = limits.refusal(parameters.width, parameters.height)) {
            throw VideoInputError(name, *refusal);
        }
    }
}

VideoInput::~VideoInput() {
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    av_packet_free(&packet_);
}

namespace {
std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int VideoInput::interruptCallback_(void* opaque) {
    auto* input = static_cast<VideoInput*>(opaque);
    return input->interrupted_ || steadyNanoseconds() > input->deadline_ ? 1 : 0;
}

void VideoInput::arm_() {
    if (stallLimit_ > 0) deadline_ = steadyNanoseconds() + std::int64_t(stallLimit_ * 1e9);
}

int VideoInput::width() const {
    return format_->streams[stream_]->codecpar->width;
}

int VideoInput::height() const {
    return format_->streams[stream_]->codecpar->height;
}

double VideoInput::frameRate() const {
    const AVStream* stream = format_->streams[stream_];
    for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) return av_q2d(rate);
    }
    return 0;
}

BitmapTurn VideoInput::displayTurn() const {
    const std::int32_t* matrix = displayMatrix(*format_->streams[stream_]);
    return matrix ? turnOfMatrix(matrix) : BitmapTurn{};
}

double VideoInput::seconds(std::int64_t timestamp, std::int64_t from) const {
    return double(timestamp - from) * av_q2d(format_->streams[stream_]->time_base);
}

bool VideoInput::readPacket_() {
    // A device that has nothing yet is asked again a moment later.
    constexpr auto kRetry = std::chrono::milliseconds(2);
    for (;;) {
        av_packet_unref(packet_);
        arm_();
        int result;
        while ((result = av_read_frame(format_, packet_)) == AVERROR(EAGAIN)) {
            if (interruptCallback_(this)) return false;
            std::this_thread::sleep_for(kRetry);
        }
        if (result < 0) return false;
        if (packet_->stream_index == stream_) return true;
    }
}

VideoInput::Timing VideoInput::readTiming() {
    struct Packet {
        std::int64_t time, duration;
    };
    std::vector<Packet> packets;
    while (readPacket_()) {
        std::int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (time != AV_NOPTS_VALUE) packets.push_back({time, packet_->duration});
    }
    av_packet_unref(packet_);
    Timing timing;
    if (packets.empty()) return timing;
    std::sort(packets.begin(), packets.end(),
              [](const Packet& a, const Packet& b) { return a.time < b.time; });
    timing.start = packets.front().time;
    double lastStep = frameRate() > 0 ? 1 / frameRate() : 1.0 / 30;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        double time = seconds(packets[i].time, timing.start);
        if (i > 0 && !(time > timing.times.back())) continue;  // a repeated timestamp
        if (i > 0) lastStep = time - timing.times.back();
        timing.times.push_back(time);
        double duration = packets[i].duration > 0 ? seconds(packets[i].duration) : lastStep;
        timing.end = std::max(timing.end, time + duration);
    }
    return timing;
}

AVFramePtr VideoInput::nextFrame() {
    AVFramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    for (;;) {
        int result = avcodec_receive_frame(decoder_, frame.get());
        if (result == 0) return frame;
        if (result != AVERROR(EAGAIN) || draining_) return nullptr;
        if (!readPacket_()) {
            draining_ = true;  // the decoder gives out the frames it still holds
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        result = avcodec_send_packet(decoder_, packet_);
        if (result < 0 && result != AVERROR_INVALIDDATA) return nullptr;
    }
}

std::int64_t VideoInput::timestamp(const AVFrame& frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp
                                                         : kNoTimestamp;
}

}  // namespace platform
