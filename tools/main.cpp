// lumora-make-video: a video from still pictures, for trying the capture on a filmed person.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/VideoMaker.h"

// Output and shots are required positionals, and CLI11_PARSE returns from main on a parse error or
// a help request. Every shot is parsed before make runs, so a bad one fails before the output file
// is removed.
int main(int argc, char** argv) {
    CLI::App app{
        "Makes a QuickTime Motion-JPEG video from pictures (PNG or JPEG), each shown for its "
        "seconds, scaled to fit the video's size on black."};
    std::string output;
    std::vector<std::string> shots;
    double fps = 30;
    int width = 720, height = 1280;
    double fill = 1;
    app.add_option("output", output, "the video file to write (replaced when it exists)")
        ->required();
    app.add_option("shots", shots, "PICTURE:SECONDS, in the order they are shown")->required();
    app.add_option("--fps", fps, "frames per second")->capture_default_str();
    app.add_option("--width", width, "frame width in pixels")->capture_default_str();
    app.add_option("--height", height, "frame height in pixels")->capture_default_str();
    app.add_option("--fill", fill,
                   "the part of the frame's width or height a picture fills at most (above 0, "
                   "at most 1; black around it)")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    try {
        std::vector<tools::VideoMaker::Shot> parsed;
        for (const auto& shot : shots) parsed.push_back(tools::VideoMaker::parseShot(shot));
        tools::VideoMaker::make(output, parsed, fps, {width, height}, fill);
    } catch (const std::exception& error) {
        // Any exception from parsing or making is printed with the program's name, and the exit
        // status is 1.
        std::fprintf(stderr, "lumora-make-video: %s\n", error.what());
        return 1;
    }
    return 0;
}
