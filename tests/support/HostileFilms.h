#pragma once

#include <string>

namespace lumora::testing {

// Films made at test time (QuickTime Motion-JPEG, as the platform's movie writer and
// tools::VideoMaker record them) changed in place the way a hostile or unlucky file would be.
struct HostileFilms {
    // The frame header of the film's picture `frame` says `width` × `height`.
    static void claimFrameSize(const std::string& film, int frame, int width, int height);
    // The film's index (moov) moves before its pictures, as in a film made to stream, and the
    // film is cut in the middle of its pictures.
    static void cutShort(const std::string& film);
};

}  // namespace lumora::testing
