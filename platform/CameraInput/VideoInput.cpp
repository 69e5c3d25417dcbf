/*
 * Wraps FFmpeg's demuxer and decoder for one video stream, read from a URL with an optional input
 * format (a device) or from a RegularFile through custom I/O. The constructor opens the input,
 * judges picture sizes against PictureLimits before and after probing, picks one video stream and
 * opens its decoder, releasing every FFmpeg object if any step throws. readTiming and nextFrame
 * both draw from the same packet stream through readPacket_: the first builds a sorted time table,
 * the second feeds the decoder and drains it at the end. For files, nextFrame turns faults into
 * VideoInputError messages. A deadline armed before each blocking step lets interruptCallback_
 * stop a stalled read. FFmpegErrors keeps the first error FFmpeg logs on the thread so that
 * messages name the real reason.
 */
#include "platform/CameraInput/VideoInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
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
#include "platform/Foundation/RegularFile.h"

namespace platform {

namespace {

// Text of an FFmpeg error code, bounded by FFmpeg's own maximum message size.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's error codes often name another reason than the real one (a picture too large to read
// is "Device or resource busy"): the first error it logs on this thread while a scope of this
// kind lasts names it instead.
class FFmpegErrors {
  public:
    // Scopes nest per thread: each new one becomes current and its destructor restores the outer
    // one, so a reason logged in an inner scope stays there.
    FFmpegErrors() : outer_(current_) { current_ = this; }
    ~FFmpegErrors() { current_ = outer_; }
    FFmpegErrors(const FFmpegErrors&) = delete;
    FFmpegErrors& operator=(const FFmpegErrors&) = delete;

    // The reason of FFmpeg's error `code`: what it logged first, else the code's own text.
    static std::string reasonOf(int code) {
        // Falls back to the code's own text outside any scope or when nothing was logged.
        return current_ && !current_->first_.empty() ? current_->first_ : avError(code);
    }

  private:
    static void log(void* context, int level, const char* format, std::va_list arguments) {
        // Only the first message at error level or worse is kept per scope; later ones and lesser
        // levels go straight to the default logger.
        if (current_ && level <= AV_LOG_ERROR && current_->first_.empty()) {
            std::va_list copy;
            // The list is copied because the same arguments are passed on to
            // av_log_default_callback afterwards.
            va_copy(copy, arguments);
            char line[512] = {};
            // Longer messages are truncated to 511 characters.
            std::vsnprintf(line, sizeof line, format, copy);
            va_end(copy);
            std::string text(line);
            // Drops FFmpeg's trailing pointer to its documentation and any trailing newline or
            // spaces, leaving the reason alone.
            text = text.substr(0, text.find(", see the documentation"));
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
                text.pop_back();
            }
            current_->first_ = text;
        }
        // Every message still reaches FFmpeg's default logging.
        av_log_default_callback(context, level, format, arguments);
    }

    static thread_local FFmpegErrors* current_;
    // Set before main, while no thread logs.
    static const bool installed_;
    FFmpegErrors* const outer_;
    std::string first_;
};

thread_local FFmpegErrors* FFmpegErrors::current_ = nullptr;
// The comma expression runs av_log_set_callback once during static initialisation and stores true.
const bool FFmpegErrors::installed_ = (av_log_set_callback(&FFmpegErrors::log), true);

const std::int32_t* displayMatrix(const AVStream& stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    const AVPacketSideData* data =
        av_packet_side_data_get(stream.codecpar->coded_side_data,
                                stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    // A display matrix is nine 32-bit values; shorter side data is treated as none.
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
    // The flip mirrors y first. Each quarter turn then maps (x, y) to (-y, x), so (1, 0) goes to
    // (0, 1): a clockwise quarter turn with y pointing down.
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
    // Compares the diagonal's weight with the off-diagonal's to decide whether the axes stay or
    // swap. A 90° rotation has a = d = 0, so x maps onto ±y.
    bool straight = std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c);
    // Only the signs of the entries are used, not their size.
    Vector x = straight ? Vector{sign(m[0]), 0} : Vector{0, sign(m[1])};
    Vector y = straight ? Vector{0, sign(m[4])} : Vector{sign(m[3]), 0};
    // Tries all eight combinations of flip and quarter turns, returning the one that sends both
    // unit vectors where the matrix does.
    for (int flip = 0; flip < 2; ++flip) {
        for (int quarterTurns = 0; quarterTurns < 4; ++quarterTurns) {
            BitmapTurn turn{quarterTurns, flip == 1};
            if (turned({1, 0}, turn) == x && turned({0, 1}, turn) == y) return turn;
        }
    }
    return {};
}

// Why a film of more tracks than kMaxTracks is not read.
std::string tooManyTracks() {
    return "it holds more than " + std::to_string(VideoInput::kMaxTracks) +
           " tracks, far more than a camera's film";
}

// Why FFmpeg cannot read a film's streams (its error `code`, `lead` before its reason): FFmpeg
// refuses a film of more streams than it may have in a message of its own.
std::string streamsFault(int code, const std::string& lead = "") {
    const auto reason = FFmpegErrors::reasonOf(code);
    // When the reason mentions FFmpeg's max_streams option, the track-count message replaces it.
    if (reason.find("max_streams") != std::string::npos) return tooManyTracks();
    return lead.empty() ? reason : lead + " (" + reason + ")";
}

}  // namespace

void AVFrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

VideoInput::VideoInput(const std::string& url, const std::string& format, const Options& options,
                       double stallLimit)
    : VideoInput(url, url, format, options, stallLimit) {}

// Files get no device format, no options and a stall limit of 0, so arm_ leaves the deadline
// unchanged for them.
std::unique_ptr<VideoInput> VideoInput::openFile(std::shared_ptr<const RegularFile> file,
                                                 const std::string& name,
                                                 const PictureLimits& limits) {
    return std::unique_ptr<VideoInput>(
        new VideoInput(name, name, "", {}, 0, limits, std::move(file)));
}

VideoInput::VideoInput(const std::string& name, const std::string& url, const std::string& format,
                       const Options& options, double stallLimit, const PictureLimits& limits,
                       std::shared_ptr<const RegularFile> file)
    : name_(name), stallLimit_(stallLimit) {
    const AVInputFormat* inputFormat = nullptr;
    if (!format.empty()) {
        static std::once_flag devices;
        // Device formats are registered once per process, the first time a named format is asked
        // for.
        std::call_once(devices, [] { avdevice_register_all(); });
        inputFormat = av_find_input_format(format.c_str());
        if (!inputFormat) throw VideoInputError(name, "FFmpeg has no input format " + format);
    }
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    // Names the reasons of FFmpeg errors logged while the input is opened.
    FFmpegErrors errors;
    try {
        if (!format_ || !packet_) throw VideoInputError(name, "out of memory");
        // Lets interruptCallback_ stop FFmpeg's blocking calls on this input.
        format_->interrupt_callback = {&VideoInput::interruptCallback_, this};
        if (file) {
            file_ = std::move(file);
            // With a file, the probed format replaces any named one.
            inputFormat = readFromFile_();
        }
        // A device's own reads (V4L2's) block without asking the callback; without blocking
        // they come back empty, and readPacket_ asks it between tries.
        if (inputFormat && (inputFormat->flags & AVFMT_NOFILE)) {
            format_->flags |= AVFMT_FLAG_NONBLOCK;
        }
        // The deadline covers avformat_open_input.
        arm_();
        AVDictionary* dictionary = nullptr;
        for (const auto& [key, value] : options)
            av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
        // FFmpeg refuses more than kMaxTracks + 1 streams itself. A film with exactly that many
        // opens and is then refused by refuseManyTracks_, with the same message either way.
        format_->max_streams = kMaxTracks + 1;
        int result = avformat_open_input(&format_, url.c_str(), inputFormat, &dictionary);
        av_dict_free(&dictionary);
        if (result < 0) {  // format_ is freed
            throw VideoInputError(
                name, file_ ? streamsFault(result, "its header cannot be read") : avError(result));
        }
        openDecoder_(limits);
    } catch (...) {
        // Frees whatever was allocated so far; each free in release_ accepts a null member,
        // including format_ after a failed open.
        release_();
        throw;
    }
}

const AVInputFormat* VideoInput::readFromFile_() {
    // A 64 KiB read buffer, owned by io_ once the context exists.
    constexpr int kBufferSize = 64 << 10;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, &VideoInput::readFile_, nullptr,
                                      &VideoInput::seekFile_)
                 : nullptr;
    // Nothing owns the buffer yet when the context fails, so it is freed here.
    if (!io_) {
        av_free(buffer);
        throw VideoInputError(name_, "out of memory");
    }
    format_->pb = io_;
    // Custom I/O keeps avformat_close_input from closing pb; release_ frees io_ and its buffer
    // itself.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A demuxer that would open another file (a playlist's entries, a reference) is refused.
    format_->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    };
    const AVInputFormat* probed = nullptr;
    // Probing reads the start of the file through readFile_ and names a demuxer for it.
    const int result = av_probe_input_buffer2(io_, &probed, name_.c_str(), nullptr, 0, 0);
    // No match, or data FFmpeg calls invalid, is an unknown format; other read errors keep their
    // own reason.
    if (!probed && (result >= 0 || result == AVERROR_INVALIDDATA)) {
        throw VideoInputError(
            name_, std::string("not a film of a format read here (") + kFileFormatNames + ")",
            VideoInputError::Kind::unknownFormat);
    }
    if (result < 0) throw VideoInputError(name_, FFmpegErrors::reasonOf(result));
    const std::string_view names(probed->name);
    // A demuxer may carry several comma-separated names, such as "mov,mp4,m4a,3gp,3g2,mj2"; only
    // the first, "mov", is looked up in kFileFormats.
    const auto first = names.substr(0, names.find(','));
    if (std::find(std::begin(kFileFormats), std::end(kFileFormats), first) ==
        std::end(kFileFormats)) {
        throw VideoInputError(name_, "its format (" + std::string(first) +
                                         ") is not one read here (" + kFileFormatNames + ")");
    }
    return probed;
}

int VideoInput::readFile_(void* opaque, std::uint8_t* into, int count) {
    auto* input = static_cast<VideoInput*>(opaque);
    // Reads at the tracked position, so seekFile_ only has to move position_; a negative count
    // asks for nothing.
    const long read = input->file_->readAt(std::uintmax_t(input->position_), into,
                                           std::size_t(std::max(count, 0)));
    // A failed read reports errno as an FFmpeg error; zero bytes ends the stream.
    if (read < 0) return AVERROR(errno);
    if (read == 0) return AVERROR_EOF;
    input->position_ += read;
    return int(read);
}

std::int64_t VideoInput::seekFile_(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<VideoInput*>(opaque);
    // The size is asked of the file each time it is needed.
    const auto size = [&] { return std::int64_t(input->file_->sizeNow()); };
    std::int64_t position = 0;
    // AVSEEK_FORCE is ignored; AVSEEK_SIZE returns the size without moving.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size() >= 0 ? size() : AVERROR(errno);
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = input->position_ + offset;
            break;
        case SEEK_END:
            if (size() < 0) return AVERROR(errno);
            position = size() + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Only negative positions are refused; a position past the end is kept as it is.
    if (position < 0) return AVERROR(EINVAL);
    // FFmpeg expects the new position as the result.
    return input->position_ = position;
}

void VideoInput::openDecoder_(const PictureLimits& limits) {
    // Re-armed so that probing stream info gets its own full stall limit.
    arm_();
    // Sizes a header gives are judged before anything is decoded: a decoder refused a
    // picture leaves its stream without a size.
    refuseBeyond_(limits, name_);
    refuseManyTracks_();
    const int chosen = chooseFromHeader_();
    // One option dictionary per stream; max_pixels keeps the probing decoders from allocating
    // larger pictures.
    std::vector<AVDictionary*> decoding(format_->nb_streams, nullptr);
    if (limits.maxPixels > 0) {
        for (auto& each : decoding) av_dict_set_int(&each, "max_pixels", limits.maxPixels, 0);
    }
    // Null is passed when there are no streams, since the empty vector has no data to point at.
    int result = avformat_find_stream_info(format_, decoding.empty() ? nullptr : decoding.data());
    for (auto& each : decoding) av_dict_free(&each);
    if (result < 0) throw VideoInputError(name_, streamsFault(result));
    refuseManyTracks_();  // a film may announce streams as they come
    const AVCodec* codec = nullptr;
    // Prefers the stream chooseFromHeader_ found; with -1, FFmpeg chooses again with the probed
    // information.
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, chosen, -1, &codec, 0);
    if (stream_ < 0) throw VideoInputError(name_, "it holds no video stream");
    const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
    // A stream still without a decoder or a size after probing cannot be decoded.
    if (!codec || parameters->width <= 0 || parameters->height <= 0) {
        throw VideoInputError(name_, std::string("its video cannot be decoded (") +
                                         avcodec_get_name(parameters->codec_id) + ")");
    }
    // Judges the sizes that probing filled in.
    refuseBeyond_(limits, name_);
    decoder_ = avcodec_alloc_context3(codec);
    // The decoder itself refuses pictures over the pixel limit.
    if (decoder_ && limits.maxPixels > 0) decoder_->max_pixels = limits.maxPixels;
    if (!decoder_ || avcodec_parameters_to_context(decoder_, parameters) < 0 ||
        avcodec_open2(decoder_, codec, nullptr) < 0) {
        throw VideoInputError(name_, "its decoder cannot be opened");
    }
}

int VideoInput::chooseFromHeader_() {
    const AVCodec* decodable = nullptr;
    const int chosen = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decodable, 0);
    // A cover picture is not chosen; with -1 the choice waits for probing, and no stream is
    // discarded.
    if (chosen < 0 || (format_->streams[chosen]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return -1;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        // Every other stream is discarded, so probing and reading skip its packets.
        if (int(i) != chosen) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    return chosen;
}

void VideoInput::refuseManyTracks_() const {
    if (format_->nb_streams > kMaxTracks) throw VideoInputError(name_, tooManyTracks());
}

void VideoInput::release_() {
    // Decoder first, then the demuxer, then the custom I/O's buffer (through io_->buffer, which
    // FFmpeg may have replaced) and context, then the packet. Each call leaves its pointer null,
    // so calling this twice is harmless.
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
    av_packet_free(&packet_);
}

void VideoInput::refuseBeyond_(const PictureLimits& limits, const std::string& name) const {
    if (!limits.refusal) return;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream& stream = *format_->streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        // Only video streams with a known size are judged; cover pictures are left out.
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
    release_();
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
    // A nonzero result aborts FFmpeg's blocking call: once interrupted_ is set, or once the armed
    // deadline passes.
    return input->interrupted_ || steadyNanoseconds() > input->deadline_ ? 1 : 0;
}

void VideoInput::arm_() {
    // A stall limit of 2.5 s sets the deadline 2.5e9 ns from now; with no limit, the deadline is
    // left as it was.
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
    // Average rate first, then the base rate: an average of 30000/1001 gives about 29.97. Zero
    // when neither is set.
    for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) return av_q2d(rate);
    }
    return 0;
}

BitmapTurn VideoInput::displayTurn() const {
    const std::int32_t* matrix = displayMatrix(*format_->streams[stream_]);
    // Without a matrix, the picture is upright as decoded.
    return matrix ? turnOfMatrix(matrix) : BitmapTurn{};
}

double VideoInput::seconds(std::int64_t timestamp, std::int64_t from) const {
    // With a time base of 1/90000, timestamp 93003 counted from 3003 gives 1.0 s.
    return double(timestamp - from) * av_q2d(format_->streams[stream_]->time_base);
}

bool VideoInput::readPacket_() {
    // A device that has nothing yet is asked again a moment later.
    constexpr auto kRetry = std::chrono::milliseconds(2);
    for (;;) {
        // Each try first drops the previous packet's references.
        av_packet_unref(packet_);
        // Each packet read gets a fresh deadline.
        arm_();
        int result;
        // A non-blocking input that has nothing yet is polled every 2 ms until a packet comes or
        // the interrupt callback gives up.
        while ((result = av_read_frame(format_, packet_)) == AVERROR(EAGAIN)) {
            if (interruptCallback_(this)) return false;
            std::this_thread::sleep_for(kRetry);
        }
        if (result < 0) {
            // End of file is not kept as a fault; any other error is remembered for refuseCut_.
            if (result != AVERROR_EOF) readFault_ = result;
            return false;
        }
        // Packets of other streams are skipped.
        if (packet_->stream_index == stream_) {
            ++packetsRead_;
            return true;
        }
    }
}

VideoInput::Timing VideoInput::readTiming() {
    struct Packet {
        std::int64_t time, duration;
    };
    std::vector<Packet> packets;
    while (readPacket_()) {
        // Presentation time, else decode time; packets with neither are left out of the table.
        std::int64_t time = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (time != AV_NOPTS_VALUE) packets.push_back({time, packet_->duration});
    }
    // Leaves no packet held after the scan.
    av_packet_unref(packet_);
    Timing timing;
    if (packets.empty()) return timing;
    // Packets come in decode order, which can differ from display order, so they are sorted by
    // time.
    std::sort(packets.begin(), packets.end(),
              [](const Packet& a, const Packet& b) { return a.time < b.time; });
    timing.start = packets.front().time;
    // The gap assumed for a packet without a duration until real gaps between kept times are seen.
    double lastStep = frameRate() > 0 ? 1 / frameRate() : 1.0 / 30;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        double time = seconds(packets[i].time, timing.start);
        // With times 0, 0.033, 0.033 and 0.067, the third is dropped, and lastStep becomes the gap
        // before each kept time.
        if (i > 0 && !(time > timing.times.back())) continue;  // a repeated timestamp
        if (i > 0) lastStep = time - timing.times.back();
        timing.times.push_back(time);
        // end is the latest time plus its duration or the last gap: frames at 0, 1 and 2 s with no
        // durations end at 3 s.
        double duration = packets[i].duration > 0 ? seconds(packets[i].duration) : lastStep;
        timing.end = std::max(timing.end, time + duration);
    }
    return timing;
}

AVFramePtr VideoInput::nextFrame() {
    FFmpegErrors errors;
    // A fresh frame for each call, owned by the caller.
    AVFramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    for (;;) {
        // Frames the decoder holds come out before any more packets are sent.
        int result = avcodec_receive_frame(decoder_, frame.get());
        if (result == 0) {
            ++framesDecoded_;
            return frame;
        }
        // At the decoder's end, a file is checked for being cut short, which throws.
        if (file_ && result == AVERROR_EOF) refuseCut_();
        // Any other decoder error throws for a file; for a device, it only makes this call return
        // null.
        if (file_ && result != AVERROR_EOF && result != AVERROR(EAGAIN)) undecodable_(result);
        if (result != AVERROR(EAGAIN) || draining_) return nullptr;
        if (!readPacket_()) {
            draining_ = true;  // the decoder gives out the frames it still holds
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        result = avcodec_send_packet(decoder_, packet_);
        if (file_ && result < 0) undecodable_(result);
        // A device's damaged picture is skipped; the next one may be whole.
        if (result < 0 && result != AVERROR_INVALIDDATA) return nullptr;
    }
}

void VideoInput::undecodable_(int result) const {
    // framesDecoded_ is the number, counted from 0, of the frame that failed.
    const std::string frame = std::to_string(framesDecoded_);
    // A packet the demuxer flagged corrupt is reported as the film cut short in that frame.
    if (packet_->flags & AV_PKT_FLAG_CORRUPT) {
        throw VideoInputError(name_, "the film is cut short in frame " + frame);
    }
    throw VideoInputError(
        name_, "frame " + frame + " cannot be decoded (" + FFmpegErrors::reasonOf(result) + ")");
}

void VideoInput::refuseCut_() const {
    // framesDecoded_ - 1 is the last frame that came out.
    const std::string after =
        "the film is cut short after frame " + std::to_string(framesDecoded_ - 1) + " (";
    // A read error, when there was one, gives the reason.
    if (readFault_) throw VideoInputError(name_, after + FFmpegErrors::reasonOf(readFault_) + ")");
    const std::int64_t announced = format_->streams[stream_]->nb_frames;
    // Otherwise, a header that promises more frames than packets were read marks the film as cut.
    // An nb_frames of 0 never exceeds the count.
    if (announced > packetsRead_) {
        throw VideoInputError(
            name_, after + "its header announces " + std::to_string(announced) + " frames)");
    }
}

std::int64_t VideoInput::timestamp(const AVFrame& frame) {
    // FFmpeg's best guess at the presentation time, or kNoTimestamp when it has none.
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp
                                                         : kNoTimestamp;
}

}  // namespace platform
