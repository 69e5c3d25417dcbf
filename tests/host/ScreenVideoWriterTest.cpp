#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "detector/VideoFrames.h"
#include "host/screen/ScreenVideoWriter.h"
#include "platform/Rendering/ScreenPicture.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

platform::ScreenPicture plain(int width, int height, std::uint8_t b, std::uint8_t g,
                              std::uint8_t r) {
    platform::ScreenPicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.bgra.insert(picture.bgra.end(), {b, g, r, 255});
    return picture;
}

std::string bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScreenVideoWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // The names in the folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder =
        fs::temp_directory_path() / ("lumora-screen-video-" + std::to_string(::getpid()));
};

}  // namespace

TEST_F(ScreenVideoWriterTest, WritesThePicturesAtTheirTimesAndTheSameBytesEachTime) {
    auto path = (folder / "screen.mp4").string();
    auto write = [&] {
        fs::remove(path);
        std::string error;
        auto writer = ScreenVideoWriter::create(path, error);
        EXPECT_TRUE(writer) << error;
        // Odd sizes become even for 4:2:0; a picture not later than the last one is dropped.
        writer->append(plain(67, 41, 0, 0, 255), 0.1);
        writer->append(plain(67, 41, 0, 255, 0), 0.2);
        writer->append(plain(67, 41, 255, 255, 255), 0.2);
        writer->append(plain(67, 41, 255, 0, 0), 0.5);
        EXPECT_EQ(writer->pictureCount(), 3);
        EXPECT_EQ(fs::exists(path), false) << "nothing under the name before it is complete";
        EXPECT_EQ(writer->finish(), std::nullopt);
        return bytes(path);
    };
    auto first = write();
    EXPECT_TRUE(write() == first) << "the same pictures give the same file";
    EXPECT_EQ(files(), std::vector<std::string>{"screen.mp4"});

    detector_test::VideoFrames decoded(path);
    const int colours[][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    const double times[] = {0, 0.1, 0.4};  // from the first picture
    for (int i = 0; i < 3; ++i) {
        auto frame = decoded.next();
        ASSERT_TRUE(frame) << "picture " << i;
        EXPECT_EQ(frame->width(), 66);
        EXPECT_EQ(frame->height(), 40);
        EXPECT_NEAR(decoded.lastTime(), times[i], 1e-3);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(frame->data()[channel], colours[i][channel], 8)
                << "picture " << i << " channel " << channel;
        }
    }
    EXPECT_EQ(decoded.next(), nullptr);
}

TEST_F(ScreenVideoWriterTest, LeavesNothingUnderTheNameWhenTheVideoIsNotComplete) {
    auto path = (folder / "screen.mp4").string();
    std::string error;
    {
        auto dropped = ScreenVideoWriter::create(path, error);
        dropped->append(plain(16, 16, 0, 0, 0), 0);
    }
    auto empty = ScreenVideoWriter::create(path, error);
    EXPECT_EQ(empty->finish(), path + ": no picture to write");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(ScreenVideoWriterTest, AFileThatCannotBeWrittenIsNamedAtOnce) {
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {(folder / "missing" / "v.mp4").string(),
         (folder / "missing" / "v.mp4").string() +
             ": cannot be written (No such file or directory)"},
        {folder.string(), folder.string() + ": cannot be written (it is a folder)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ScreenVideoWriter::create(c.path, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}
