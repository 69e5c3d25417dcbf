// lumora-capture: plays the host application of the Lumora library from a scenario file.
extern "C" {
#include <libavutil/log.h>
}

#include "host/commands/CommandLine.h"

int main(int argc, char** argv) {
    // FFmpeg's notes and warnings (a webcam driver choosing another size than asked) would mix
    // with the run's timeline; its errors still show.
    av_log_set_level(AV_LOG_ERROR);
    return host::CommandLine::main(argc, argv);
}
