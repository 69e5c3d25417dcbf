/*
 * Releases one encoding's FFmpeg objects; each free call accepts null.
 */
#include "platform/AVFoundation/EncoderObjects.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform {

EncoderObjects::~EncoderObjects() {
    // Freeing the format context does not close its output, so the file is closed first.
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&encoder);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

}  // namespace platform
