#pragma once

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace platform {

// The FFmpeg objects of one file being encoded, released together: the file is closed (unless it
// was already), then the rest freed. Whoever makes them sets the members.
struct EncoderObjects {
    EncoderObjects() = default;
    ~EncoderObjects();
    EncoderObjects(const EncoderObjects&) = delete;
    EncoderObjects& operator=(const EncoderObjects&) = delete;

    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;  // owned by the format
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

}  // namespace platform
