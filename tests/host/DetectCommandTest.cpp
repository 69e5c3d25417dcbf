#include <gtest/gtest.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "detector/PoseHeads.h"
#include "host/commands/DetectCommand.h"
#include "host/commands/PhotoHeader.h"
#include "host/run/ProgressLine.h"
#include "host/run/ScenarioRunner.h"
#include "platform/CameraInput/VideoInput.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/UIKit/PNGEncoder.h"
#include "support/HostileFilms.h"
#include "support/HostilePhotos.h"
#include "support/JsonLines.h"
#include "tools/VideoMaker.h"

using namespace host;
using detector_test::posePath;
using json = nlohmann::ordered_json;

namespace {

class DetectCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // A plain grey PNG picture, with no face.
    std::string greyPicture() {
        const auto file = path("grey.png");
        auto png = platform::PNGEncoder::encode(
            *platform::CGImage::make(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 128)));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return file;
    }

    // A file of these bytes.
    std::string write(const std::string& name, const std::string& bytes) {
        const auto file = path(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // A small photo whose header claims `width` × `height` pixels (PNG's IHDR or JPEG's frame
    // header changed).
    std::string claimingSize(const std::string& name, std::uint32_t width, std::uint32_t height) {
        const std::vector<std::uint8_t> grey(16 * 16 * 4, 128);
        std::vector<std::uint8_t> bytes;
        std::size_t at = 0;
        if (name.ends_with(".png")) {
            bytes = *platform::PNGEncoder::encode(*platform::CGImage::make(16, 16, grey));
            for (int i = 0; i < 4; ++i) {
                bytes[16 + i] = std::uint8_t(width >> (24 - 8 * i));
                bytes[20 + i] = std::uint8_t(height >> (24 - 8 * i));
            }
        } else {
            bytes = platform::JPEGRepresentation(*platform::CVPixelBuffer::make(16, 16, 64, grey));
            while (!(bytes[at] == 0xff && bytes[at + 1] == 0xc0)) ++at;
            bytes[at + 5] = std::uint8_t(height >> 8), bytes[at + 6] = std::uint8_t(height);
            bytes[at + 7] = std::uint8_t(width >> 8), bytes[at + 8] = std::uint8_t(width);
        }
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

    // The first half of the file's bytes.
    static std::string cutInHalf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        return bytes.substr(0, bytes.size() / 2);
    }

    // Runs the command; the lines it printed, each read as JSON.
    std::vector<json> detect(const std::vector<std::string>& files, int upsample = 1,
                             bool asCapture = false) {
        std::ostringstream out, err;
        status = DetectCommand::run(files, out, err, upsample, asCapture);
        errors = err.str();
        return test_support::jsonLines(out.str());
    }

    struct Refused {
        std::string file;
        std::string named;  // the reason
    };
    // Runs the command on the `refused` files and a photo with a face after them: the photo's
    // face alone is printed, each refused file is named with its reason, and the status is bad
    // input.
    void expectRefused(const std::vector<Refused>& refused) {
        std::vector<std::string> files;
        for (const auto& c : refused) files.push_back(c.file);
        const auto photo = posePath("hopper/yaw+00.jpg");
        files.push_back(photo);
        const auto lines = detect(files);
        EXPECT_EQ(status, int(ExitStatus::badInput));
        ASSERT_EQ(lines.size(), 1u) << errors;
        EXPECT_EQ(lines[0]["file"], photo);
        for (const auto& c : refused) {
            EXPECT_NE(errors.find(c.file), std::string::npos) << c.file << " unnamed: " << errors;
            EXPECT_NE(errors.find(c.named), std::string::npos) << c.named << " not in: " << errors;
        }
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lumora-detect-command-" + std::to_string(::getpid()));
    int status = -1;
    std::string errors;
};

}  // namespace

// On a terminal (a progress line given) the files done and the frames read are shown once the
// reading lasts; the line is erased before a message takes its place and at the end.
TEST_F(DetectCommandTest, ShowsItsProgressOnTheTerminalOnly) {
    const auto grey = greyPicture();
    const auto film = path("grey.mov");
    tools::VideoMaker::make(film, {{grey, 0.3}}, 10, {64, 64});
    const auto missing = path("missing.png");
    const std::vector<std::string> files = {grey, film, missing};
    std::ostringstream out, terminal;
    {
        double wall = 0;  // a second more at each look at the clock
        ProgressLine line(terminal, [&wall] { return wall++; });
        EXPECT_EQ(DetectCommand::run(files, out, terminal, 1, false, &line),
                  int(ExitStatus::badInput));
        const auto shown = terminal.str();
        EXPECT_NE(shown.find("\r\033[Kfiles done: 1 of 3, frames read: 4, "), std::string::npos)
            << shown;
        EXPECT_NE(shown.find("\r\033[Kfiles done: 2 of 3, frames read: 4, 1 frames/s"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("\r\033[Klumora-capture: " + missing + ": cannot be read"),
                  std::string::npos)
            << shown;
    }
    EXPECT_TRUE(terminal.str().ends_with("files done: 3 of 3, frames read: 4, 1 frames/s\r\033[K"))
        << terminal.str();

    std::ostringstream log;
    EXPECT_EQ(DetectCommand::run(files, out, log), int(ExitStatus::badInput));
    EXPECT_EQ(log.str().find('\r'), std::string::npos) << "no line without a terminal";
}

// A photo: one line with every member, in the photo's own pixels (the person's left eye on the
// viewer's right), facing ahead. A picture without a face prints nothing.
TEST_F(DetectCommandTest, PrintsEachFaceOfAPhotoAsOneJsonLine) {
    const auto photo = posePath("hopper/yaw+00.jpg");
    const auto lines = detect({greyPicture(), photo});
    EXPECT_EQ(status, int(ExitStatus::success)) << errors;
    ASSERT_EQ(lines.size(), 1u);
    const json& face = lines[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : face.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "frame", "t", "trackId", "box", "leftEye",
                                              "rightEye", "yaw", "roll", "smile", "leftEyeOpen",
                                              "rightEyeOpen"}));
    EXPECT_EQ(face["file"], photo);
    EXPECT_EQ(face["frame"], 0);
    EXPECT_EQ(face["t"], 0);
    EXPECT_EQ(face["trackId"], 1);
    const double x = face["box"][0], y = face["box"][1], w = face["box"][2], h = face["box"][3];
    for (const char* eye : {"leftEye", "rightEye"}) {
        const double ex = face[eye][0], ey = face[eye][1];
        EXPECT_TRUE(ex > x && ex < x + w && ey > y && ey < y + h) << face.dump();
    }
    EXPECT_GT(face["leftEye"][0].get<double>(), face["rightEye"][0].get<double>());
    EXPECT_LT(std::abs(face["yaw"].get<double>()), 10);
    EXPECT_GT(face["leftEyeOpen"].get<double>(), 0.5);
}

// Read as the capture reads it, a photo is laid on the front camera's sensor and read upright as
// its mirror image: its yaw and roll are the ones the photo's mirror image reads, negated (the
// person's own, as the photo itself reads them), and the positions are the camera frame's, where
// the upright picture's x runs along y, whose eye is whose kept.
TEST_F(DetectCommandTest, ReadsAPictureAsTheCaptureDoesWhenAsked) {
    for (const char* name : {"astronaut/yaw+40.jpg", "hopper/yaw-30.jpg"}) {
        SCOPED_TRACE(name);
        std::ifstream file(posePath(name), std::ios::binary);
        const auto picture =
            platform::CGImageCreateWithJPEGData({std::istreambuf_iterator<char>(file), {}});
        ASSERT_TRUE(picture);
        auto png = platform::PNGEncoder::encode(*platform::mirroredBitmap(*picture));
        const auto mirror = write("mirror.png", std::string(png->begin(), png->end()));
        const auto plain = detect({posePath(name)});
        const auto mirrored = detect({mirror});
        const auto asCapture = detect({posePath(name)}, 1, true);
        EXPECT_EQ(status, int(ExitStatus::success)) << errors;
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(mirrored.size(), 1u);
        ASSERT_EQ(asCapture.size(), 1u);
        // The same upright pixels but for the shrinking before the scan, done in other axes.
        for (const char* angle : {"yaw", "roll"}) {
            EXPECT_NEAR(asCapture[0][angle].get<double>(), -mirrored[0][angle].get<double>(), 3);
            EXPECT_NEAR(asCapture[0][angle].get<double>(), plain[0][angle].get<double>(), 3);
        }
        for (const char* eye : {"leftEye", "rightEye"}) {
            EXPECT_NEAR(asCapture[0][eye][0].get<double>(), plain[0][eye][1].get<double>(), 6);
            EXPECT_NEAR(asCapture[0][eye][1].get<double>(),
                        picture->width() - plain[0][eye][0].get<double>(), 6);
        }
    }
}

// A video: a line for each frame with the face, numbered and timed from the film's start, under
// one identifier; the frames after the person has gone print nothing.
TEST_F(DetectCommandTest, FollowsAFaceThroughAVideoFrameByFrame) {
    const auto video = path("turn.mov");
    tools::VideoMaker::make(video,
                            {{posePath("astronaut/yaw+00.jpg"), 0.3},
                             {posePath("astronaut/yaw+20.jpg"), 0.3},
                             {greyPicture(), 0.3}},
                            10, {360, 360});
    const auto lines = detect({video});
    EXPECT_EQ(status, int(ExitStatus::success)) << errors;
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i]["file"], video);
        EXPECT_EQ(lines[i]["frame"], i);
        EXPECT_NEAR(lines[i]["t"].get<double>(), 0.1 * i, 1e-3);
        EXPECT_EQ(lines[i]["trackId"], 1);
    }
    // Turned to the person's right: positive.
    EXPECT_GT(lines[5]["yaw"].get<double>(), lines[0]["yaw"].get<double>() + 10);
}

// A face a third of the smallest the detector finds in a frame (the officer's photo filling 0.3 of
// a 720 × 720 video) is found only when the frames are enlarged three times first.
TEST_F(DetectCommandTest, FindsSmallFacesWhenAskedToUpsample) {
    const auto video = path("small.mov");
    tools::VideoMaker::make(video, {{posePath("hopper/yaw+00.jpg"), 0.2}}, 10, {720, 720}, 0.3);
    EXPECT_TRUE(detect({video}).empty());
    const auto lines = detect({video}, 3);
    EXPECT_EQ(status, int(ExitStatus::success)) << errors;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0]["box"][2].get<double>(), 66, 20);
}

// Files that cannot be read are named after the others are done, and the status is bad input.
TEST_F(DetectCommandTest, NamesUnreadableFilesAfterTheOthers) {
    const auto text = path("notes.txt");
    std::ofstream(text) << "not a picture";
    const auto broken = path("broken.jpg");
    std::ofstream(broken) << "\xff\xd8\xff but no more";
    const auto missing = path("missing.png");
    const auto photo = posePath("hopper/yaw+00.jpg");
    const auto lines = detect({text, broken, missing, photo});
    EXPECT_EQ(status, int(ExitStatus::badInput));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], photo);
    for (const auto& file : {text, broken, missing}) {
        EXPECT_NE(errors.find(file), std::string::npos) << file << " not named in: " << errors;
    }
}

// A file is a local regular file, whatever its name reads like: never a URL FFmpeg would open
// (another protocol, or a list of files), never a FIFO that no one writes (it would wait for
// good), nor a folder. Each is named, and the files after it are read.
TEST_F(DetectCommandTest, ReadsLocalRegularFilesOnly) {
    const auto video = path("turn.mov");
    tools::VideoMaker::make(video, {{posePath("astronaut/yaw+00.jpg"), 0.2}}, 10, {360, 360});
    const auto fifo = path("photo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string urls[] = {"concat:" + video + "|" + video, "file:" + video,
                                "http://127.0.0.1:9/v.mp4"};
    const auto photo = posePath("hopper/yaw+00.jpg");
    std::vector<std::string> files{urls[0], urls[1], urls[2], fifo, folder.string(), photo};
    const auto lines = detect(files);
    EXPECT_EQ(status, int(ExitStatus::badInput));
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_EQ(lines[0]["file"], photo);
    for (const auto& [file, reason] : {std::pair{urls[0], "No such file"},
                                       {urls[1], "No such file"},
                                       {urls[2], "No such file"},
                                       {fifo, "not a regular file"},
                                       {folder.string(), "a folder"}}) {
        EXPECT_NE(errors.find(file + ": cannot be read (" + reason), std::string::npos)
            << file << " not named with its reason in: " << errors;
    }
}

// Nothing larger than a camera's picture is decoded: a photo's size is read from its header
// first, a photo file holds at most kMaxPhotoBytes, and a film is held to the same picture
// limits. Each is named with its size, and the files after it are read.
TEST_F(DetectCommandTest, RefusesPicturesBeyondACamerasBeforeDecodingThem) {
    const auto sparse = path("sparse.png");
    write("sparse.png", std::string(PhotoHeader::kPngSignature));
    ASSERT_EQ(::truncate(sparse.c_str(), off_t(DetectCommand::kMaxPhotoBytes + 1)), 0);
    expectRefused({
        {claimingSize("huge.jpg", 60000, 60000), "60000 × 60000 pixels is not a camera's frame"},
        {claimingSize("wide.png", 5000, 1000), "5000 × 1000 pixels is not a camera's frame"},
        {claimingSize("many.jpg", 4000, 3000), "4000 × 3000 pixels is larger than a camera's"},
        {write("huge.y4m", "YUV4MPEG2 W16000 H16000 F30:1 Ip A1:1 C420jpeg\nFRAME\n" +
                               std::string(1000, '\x80')),
         "16000 × 16000 pixels is not a camera's frame"},
        {sparse, "larger than the 64 MiB a photo may have"},
    });
}

// A photo is judged by what its decoder reads: a frame header hidden from a walk through the
// markers by hand is found and refused for its size; a photo the decoder refuses is named with
// the decoder's reason. The files after them are read.
TEST_F(DetectCommandTest, NamesWhyTheDecoderRefusesAPhoto) {
    using lumora::testing::HostilePhotos;
    auto file = [&](const std::string& name, const HostilePhotos::Bytes& bytes) {
        return write(name, std::string(bytes.begin(), bytes.end()));
    };
    expectRefused({
        {file("hidden.jpg", HostilePhotos::hiddenFrameJPEG(5000, 100)),
         "hidden.jpg: the photo is beyond a camera's limits: 5000 × 100 pixels is not a camera's "
         "frame"},
        {file("cmyk.jpg", HostilePhotos::cmykJPEG()), "cmyk.jpg: the photo is a CMYK JPEG"},
        {file("scans.jpg", HostilePhotos::progressiveJPEG(platform::kJPEGMaxScans)),
         "scans.jpg: the photo has more than " + std::to_string(platform::kJPEGMaxScans) +
             " scans"},
        {file("bomb.png", HostilePhotos::pngWithTail(1100)),
         "bomb.png: the photo holds far more data than its picture"},
        {write("cut.jpg", cutInHalf(posePath("hopper/yaw+00.jpg"))),
         "cut.jpg: the photo is a damaged JPEG (its picture is cut short)"},
    });
}

// A film is read as the one file it is: a playlist, which would open the files it names (a FIFO
// among them would never answer; one naming itself would recurse), is refused for its format.
TEST_F(DetectCommandTest, ReadsTheOneFileNamedAndNoneItNames) {
    tools::VideoMaker::make(path("turn.mov"), {{posePath("astronaut/yaw+00.jpg"), 0.2}}, 10,
                            {360, 360});
    const struct {
        std::string file;
        std::string format;
    } cases[] = {
        {write("list.ffconcat", "ffconcat version 1.0\nfile turn.mov\n"), "concat"},
        {write("self.ffconcat", "ffconcat version 1.0\nfile self.ffconcat\n"), "concat"},
        {write("list.m3u8",
               "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nturn.mov\n#EXT-X-ENDLIST\n"),
         "hls"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(detect({c.file}).empty()) << c.file;
        EXPECT_EQ(status, int(ExitStatus::badInput));
        EXPECT_NE(errors.find(c.file + "': its format (" + c.format + ") is not one read here"),
                  std::string::npos)
            << errors;
    }
}

// A frame that cannot be decoded (whatever the film's header said of it) or the cut of a film
// ends its reading with an error naming the file and where, the frames before it printed; a
// header FFmpeg refuses is named with FFmpeg's own reason, not its error code's.
TEST_F(DetectCommandTest, NamesWhereAFilmCannotBeReadFurther) {
    using lumora::testing::HostileFilms;
    auto film = [&](const std::string& name) {
        const auto video = path(name);
        tools::VideoMaker::make(video, {{posePath("astronaut/yaw+00.jpg"), 0.4}}, 10, {360, 360});
        return video;
    };
    const auto large = film("large.mov");
    HostileFilms::claimFrameSize(large, 1, 8000, 8000);
    const auto cut = film("cut.mov");
    HostileFilms::cutShort(cut);
    const struct {
        std::string file;
        std::string named;
        std::size_t lines;
    } cases[] = {
        {large, "frame 1 cannot be decoded (", 1},
        {cut, "the film is cut short", 2},
        {write("square.y4m", "YUV4MPEG2 W16384 H16384 F30:1 Ip A1:1 C420jpeg\nFRAME\n"),
         "its header cannot be read (Picture size 16384x16384 is invalid)", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect({c.file}).size(), c.lines) << c.file;
        EXPECT_EQ(status, int(ExitStatus::badInput));
        EXPECT_NE(errors.find(c.file + "': " + c.named), std::string::npos) << errors;
    }
}

// A Matroska film of `tracks` video tracks, each of one grey 64 × 64 Motion-JPEG picture.
void writeFilmOfTracks(const std::string& path, unsigned tracks) {
    const std::vector<std::uint8_t> grey(64 * 64 * 4, 128);
    auto picture = platform::JPEGRepresentation(*platform::CVPixelBuffer::make(64, 64, 256, grey));
    AVFormatContext* film = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&film, nullptr, "matroska", path.c_str()), 0);
    for (unsigned i = 0; i < tracks; ++i) {
        AVStream* track = avformat_new_stream(film, nullptr);
        track->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        track->codecpar->codec_id = AV_CODEC_ID_MJPEG;
        track->codecpar->width = track->codecpar->height = 64;
        track->time_base = {1, 30};
    }
    ASSERT_GE(avio_open(&film->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(film, nullptr), 0);
    for (unsigned i = 0; i < tracks; ++i) {
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, int(picture.size()));
        std::copy(picture.begin(), picture.end(), packet->data);
        packet->stream_index = int(i);
        packet->pts = packet->dts = 0;
        packet->duration = av_rescale_q(1, {1, 30}, film->streams[i]->time_base);
        packet->flags |= AV_PKT_FLAG_KEY;
        av_interleaved_write_frame(film, packet);
        av_packet_free(&packet);
    }
    av_write_trailer(film);
    avio_closep(&film->pb);
    avformat_free_context(film);
}

// A film is read from the one video track chosen; one of more tracks than a camera's film holds
// is refused before any of them is decoded, whatever each track's size.
TEST_F(DetectCommandTest, RefusesAFilmOfManyTracks) {
    constexpr unsigned kMost = platform::VideoInput::kMaxTracks;
    for (unsigned tracks : {1u, kMost, kMost + 1, 3 * kMost}) {
        SCOPED_TRACE(tracks);
        const auto film = path(std::to_string(tracks) + ".mkv");
        writeFilmOfTracks(film, tracks);
        EXPECT_TRUE(detect({film}).empty());
        if (tracks <= kMost) {
            EXPECT_EQ(status, int(ExitStatus::success)) << errors;
        } else {
            EXPECT_EQ(status, int(ExitStatus::badInput));
            EXPECT_NE(errors.find(film + "': it holds more than " + std::to_string(kMost) +
                                  " tracks, far more than a camera's film"),
                      std::string::npos)
                << errors;
        }
    }
}

// A name that is not UTF-8 still gives a JSON line (its stray bytes replaced), and an error
// message that is valid text; the files after it are read.
TEST_F(DetectCommandTest, NamesThatAreNotUtf8GiveValidLines) {
    const auto bad = path("bad\xff.jpg");
    std::filesystem::copy_file(posePath("hopper/yaw+00.jpg"), bad);
    const auto gone = path("gone\xfe.jpg");
    const auto photo = posePath("hopper/yaw+20.jpg");
    const auto lines = detect({bad, gone, photo});
    EXPECT_EQ(status, int(ExitStatus::badInput));
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_EQ(lines[0]["file"], path("bad\uFFFD.jpg"));
    EXPECT_EQ(lines[1]["file"], photo);
    EXPECT_NE(errors.find(path("gone\uFFFD.jpg")), std::string::npos) << errors;
}

// One detector serves every file, and each file is followed from its start: a film read twice
// gives the same lines, its face numbered 1 both times.
TEST_F(DetectCommandTest, FollowsEachFileAfresh) {
    const auto video = path("turn.mov");
    tools::VideoMaker::make(
        video, {{posePath("astronaut/yaw+00.jpg"), 0.2}, {posePath("astronaut/yaw+20.jpg"), 0.2}},
        10, {360, 360});
    const auto lines = detect({video, video});
    EXPECT_EQ(status, int(ExitStatus::success)) << errors;
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i], lines[i + 4]) << i;
    EXPECT_EQ(lines[4]["trackId"], 1);
}
