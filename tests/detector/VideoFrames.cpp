/*
 * Decodes a video file's frames in order with libavformat and libavcodec, and converts each one
 * with libswscale into a tightly packed BGRA pixel buffer. A private Decoder holds all FFmpeg
 * state: the constructor opens it, next() pulls one decoded frame and converts it, and lastTime()
 * and frameDuration() read timing from that frame and its stream. When opening fails, the Decoder
 * is dropped, so every later call returns null or 0 without touching FFmpeg.
 */
#include "VideoFrames.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace detector_test {

// Holds every FFmpeg object for one file. The packet and frame are allocated when the Decoder is
// made, and the rest in open(); stream stays -1 until a video stream is chosen.
struct VideoFrames::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    // Set once the demuxer has no more packets; after that, only frames still buffered inside the
    // codec are handed out.
    bool flushing = false;

    ~Decoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const std::string& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        // A negative index or no decoder means the file holds no video stream that can be decoded.
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        codec = avcodec_alloc_context3(decoder);
        // The stream's parameters (size, pixel format, extradata) must be in the context before
        // avcodec_open2, or the decoder would not know the stream's layout.
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        return avcodec_open2(codec, decoder, nullptr) >= 0;
    }

    // Whether a decoded frame is ready in `frame`.
    bool decodeNext() {
        // Each pass first takes a frame the codec already has and only otherwise reads one more
        // packet. At end of input, a null packet starts draining, and the loop keeps receiving
        // until nothing is left, then returns false.
        while (true) {
            if (avcodec_receive_frame(codec, frame) == 0) return true;
            if (flushing) return false;
            if (av_read_frame(format, packet) < 0) {
                flushing = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams, such as audio, are skipped. avcodec_send_packet keeps its
            // own reference, so the packet can be unreferenced and reused for the next read.
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }

    std::shared_ptr<const platform::CVPixelBuffer> bgra() {
        const int width = frame->width, height = frame->height;
        // The cached context is reused while size and source format stay the same and rebuilt when
        // they change; only the pixel format is converted, never the size.
        scaler =
            sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width, height,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // swscale's vector code may write up to a vector's width past the last row of a picture
        // whose width is no multiple of 16 or 32.
        const std::size_t size = std::size_t(width) * height * 4;
        std::vector<std::uint8_t> bytes(size + 64);
        std::uint8_t* planes[1] = {bytes.data()};
        // Rows are packed with no padding: a 640 × 480 frame gives 2560 bytes per row and
        // 1,228,800 bytes in all.
        const int strides[1] = {width * 4};
        sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
        // Drops the slack so the buffer holds exactly height rows of width * 4 bytes.
        bytes.resize(size);
        return platform::CVPixelBuffer::make(width, height, std::size_t(width) * 4,
                                             std::move(bytes));
    }
};

VideoFrames::VideoFrames(const std::string& path) : decoder_(std::make_unique<Decoder>()) {
    if (!decoder_->open(path)) {
        ADD_FAILURE() << path << " cannot be read (the real-face media: run scripts/fetch-media)";
        // With no decoder, next() returns null and both timing accessors return 0.
        decoder_.reset();
    }
}

VideoFrames::~VideoFrames() = default;

std::shared_ptr<const platform::CVPixelBuffer> VideoFrames::next() {
    if (!decoder_ || !decoder_->decodeNext()) return nullptr;
    return decoder_->bgra();
}

double VideoFrames::lastTime() const {
    if (!decoder_) return 0;
    // best_effort_timestamp counts units of the stream's time base; for example, 3003 with a time
    // base of 1/30000 gives 0.1001 seconds.
    return double(decoder_->frame->best_effort_timestamp) *
           av_q2d(decoder_->format->streams[decoder_->stream]->time_base);
}

double VideoFrames::frameDuration() const {
    if (!decoder_) return 0;
    const AVRational rate = decoder_->format->streams[decoder_->stream]->avg_frame_rate;
    // A rate of 30000/1001 gives 1001/30000, about 0.0334 seconds; an unknown rate with numerator
    // 0 gives 0.
    return rate.num > 0 ? double(rate.den) / rate.num : 0;
}

}  // namespace detector_test
