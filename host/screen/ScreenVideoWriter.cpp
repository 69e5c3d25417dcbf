#include "host/screen/ScreenVideoWriter.h"

#include <fcntl.h>
#include <libyuv/convert.h>
#include <sys/file.h>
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

#include "host/run/FolderLock.h"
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

// Where one of FFmpeg's streams of the temporary file is: the muxer writes through one and reads
// back through another (to put the index at the front), each at a place of its own.
struct FilePlace {
    int file;
    std::int64_t offset = 0;
};

int writeAt(void* opaque, std::uint8_t* bytes, int size) {
    auto& place = *static_cast<FilePlace*>(opaque);
    for (int done = 0; done < size;) {
        ssize_t count = ::pwrite(place.file, bytes + done, std::size_t(size - done), place.offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return AVERROR(errno);
        done += int(count);
        place.offset += count;
    }
    return size;
}

int readAt(void* opaque, std::uint8_t* bytes, int size) {
    auto& place = *static_cast<FilePlace*>(opaque);
    ssize_t count;
    do {
        count = ::pread(place.file, bytes, std::size_t(size), place.offset);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return AVERROR(errno);
    if (count == 0) return AVERROR_EOF;
    place.offset += count;
    return int(count);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    auto& place = *static_cast<FilePlace*>(opaque);
    whence &= ~AVSEEK_FORCE;
    struct stat status {};
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if (::fstat(place.file, &status) != 0) return AVERROR(errno);
        if (whence == AVSEEK_SIZE) return status.st_size;
        offset += status.st_size;
    } else if (whence == SEEK_CUR) {
        offset += place.offset;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    return place.offset = offset;
}

// A stream of the open file for FFmpeg; null without memory.
AVIOContext* openStream(int file, bool write) {
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    auto* place = new FilePlace{file};
    AVIOContext* stream =
        buffer ? avio_alloc_context(buffer, kBuffer, write, place, write ? nullptr : readAt,
                                    write ? writeAt : nullptr, seekTo)
               : nullptr;
    if (!stream) {
        av_free(buffer);
        delete place;
    }
    return stream;
}

// Flushes and frees a stream of openStream(); its first failure, or 0.
int closeStream(AVIOContext*& stream) {
    if (!stream) return 0;
    avio_flush(stream);
    int error = stream->error;
    delete static_cast<FilePlace*>(stream->opaque);
    av_freep(&stream->buffer);
    avio_context_free(&stream);
    return error;
}

// The muxer's way to open a file: the temporary file again (the MP4 muxer reads it back), through
// its descriptor; any other name is refused.
int openAgain(AVFormatContext* format, AVIOContext** stream, const char* url, int flags,
              AVDictionary**) {
    if (!url || std::strcmp(url, format->url) != 0) return AVERROR(EPERM);
    *stream = openStream(*static_cast<int*>(format->opaque), flags & AVIO_FLAG_WRITE);
    return *stream ? 0 : AVERROR(ENOMEM);
}

int closeAgain(AVFormatContext*, AVIOContext* stream) {
    return closeStream(stream);
}

// Why a file cannot be put in place under `path` (a device, a FIFO or a socket there, which must
// stay), or nothing.
std::optional<std::string> refusedNode(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const char* kind = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                       : S_ISFIFO(status.st_mode)                         ? "a FIFO"
                       : S_ISSOCK(status.st_mode)                         ? "a socket"
                                                                          : nullptr;
    if (!kind) return std::nullopt;
    return path + ": cannot be written (it is " + kind + ", not a regular file)";
}

std::filesystem::path folderOf(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder;
}

}  // namespace

std::unique_ptr<ScreenVideoWriter> ScreenVideoWriter::create(const std::string& path,
                                                             std::string& error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = path + ": cannot be written (it is a folder)";
        return nullptr;
    }
    if (auto refused = refusedNode(path)) {
        error = *refused;
        return nullptr;
    }
    // Beside the file, so that the rename stays on one file system; made while the folder is
    // locked, so that no other run takes it for a killed run's before this one locks it.
    FolderLock lock(folderOf(path));
    if (lock.file() >= 0) removeStale_(path);
    std::string pattern = (folderOf(path) / (temporaryPrefix(path) + "XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return nullptr;
    }
    ::flock(fd, LOCK_EX);
    // The permissions a file made by the program gets, not the temporary file's private ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::unique_ptr<ScreenVideoWriter>(new ScreenVideoWriter(path, pattern, fd));
}

std::string ScreenVideoWriter::temporaryPrefix(const std::string& path) {
    // FNV-1a: the same name gives the same prefix in every run and every build.
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char c : std::filesystem::path(path).filename().string()) {
        hash = (hash ^ c) * 0x100000001b3;
    }
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, ".%016llx.partial-",
                  static_cast<unsigned long long>(hash));
    return prefix;
}

void ScreenVideoWriter::removeStale_(const std::string& path) {
    std::string prefix = temporaryPrefix(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(path), error)) {
        auto name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        int file = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat status {};
        // A writer that is still there holds the lock on its file.
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(file, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
        }
        ::close(file);
    }
}

ScreenVideoWriter::ScreenVideoWriter(std::string path, std::string temporary, int file)
    : path_(std::move(path)), temporary_(std::move(temporary)), file_(file) {}

ScreenVideoWriter::~ScreenVideoWriter() {
    closeOutput_();
    codec_.reset();
    if (!finished_ && stillNamed_()) ::unlink(temporary_.c_str());
    ::close(file_);
}

bool ScreenVideoWriter::stillNamed_() const {
    struct stat named {
    }, written{};
    return ::lstat(temporary_.c_str(), &named) == 0 && ::fstat(file_, &written) == 0 &&
           named.st_dev == written.st_dev && named.st_ino == written.st_ino;
}

bool ScreenVideoWriter::closeOutput_() {
    if (!codec_ || !codec_->format || !codec_->format->pb) return true;
    int result = closeStream(codec_->format->pb);
    return result >= 0 || fail_("cannot be written", result);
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
    // Written through the file made for it, never reopened by name.
    c.format->opaque = &file_;
    c.format->io_open = openAgain;
    c.format->io_close2 = closeAgain;
    c.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    c.format->pb = openStream(file_, true);
    if (!c.format->pb) return fail_("out of memory");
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
        if (result < 0) fail_("cannot be written", result);
    }
    closeOutput_();
    codec_.reset();
    // A device, FIFO or socket put there since the start stays.
    if (auto refused = refusedNode(path_); refused && !error_) error_ = refused;
    // What is renamed into place is the file written, not something put under its name since.
    if (!error_ && !stillNamed_()) fail_("cannot be written (its temporary file was replaced)");
    if (!error_) {
        std::error_code failure;
        std::filesystem::rename(temporary_, path_, failure);
        if (failure) fail_("cannot be written (" + failure.message() + ")");
    }
    if (error_ && stillNamed_()) ::unlink(temporary_.c_str());
    finished_ = true;
    return error_;
}

}  // namespace host
