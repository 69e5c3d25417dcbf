#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// Writes a short video to `path`; its error, or nothing.
std::optional<std::string> writeVideo(const std::string& path) {
    std::string error;
    auto writer = ScreenVideoWriter::create(path, error);
    if (!writer) return error;
    writer->append(plain(16, 16, 0, 0, 255), 0);
    writer->append(plain(16, 16, 0, 255, 0), 0.5);
    return writer->finish();
}

// A Unix socket bound at `path` (the descriptor stays open for the test's life).
void bindSocket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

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

// A name is a local file's, whatever it looks like to FFmpeg: a protocol, an option, a URL; and
// every name a file may have is taken, up to the longest (255 bytes), beside which the temporary
// file's name has room too.
TEST_F(ScreenVideoWriterTest, ANameIsALocalFilesWhateverItLooksLike) {
    fs::create_directories(folder / "http:" / "127.0.0.1:9");
    // Relative, as a command line gives them: FFmpeg would read a protocol's name before the colon.
    auto was = fs::current_path();
    fs::current_path(folder);
    for (std::string name : std::vector<std::string>{
             "video-2026-12-14T01:30.mp4", "file:x.mp4", "concat:a.mp4", "http:/127.0.0.1:9/v.mp4",
             std::string(247, 'v') + ".mp4", std::string(251, 'w') + ".mp4"}) {
        EXPECT_EQ(writeVideo(name), std::nullopt) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
        EXPECT_TRUE(detector_test::VideoFrames((folder / name).string()).next()) << name;
    }
    fs::current_path(was);
    EXPECT_EQ(files().size(), 6u) << "five videos and the folder http:, nothing else";
}

// A device, FIFO or socket under the name is refused before any picture, and stays.
TEST_F(ScreenVideoWriterTest, RefusesANameThatIsNotARegularFile) {
    struct Case {
        std::string name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        fs::file_type type;
        std::string reason;
    } cases[] = {
        {"fifo.mp4", [](const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         fs::file_type::fifo, "it is a FIFO, not a regular file"},
        {"socket.mp4",
         [](const fs::path& path) {
             bindSocket(path);
             return true;
         },
         fs::file_type::socket, "it is a socket, not a regular file"},
        // A null device of its own (as root only): the program's /dev/null stays untouched.
        {"null.mp4",
         [](const fs::path& path) {
             return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
         },
         fs::file_type::character, "it is a device, not a regular file"},
    };
    for (const auto& c : cases) {
        auto path = folder / c.name;
        if (!c.make(path)) continue;
        EXPECT_EQ(writeVideo(path.string()),
                  path.string() + ": cannot be written (" + c.reason + ")");
        EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.name;
        fs::remove(path);
    }
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// The video goes into the file made for it: another file put under its temporary name before the
// first picture is neither written nor put in place.
TEST_F(ScreenVideoWriterTest, WritesIntoTheFileItMadeNotWhatItsNameLaterNames) {
    auto victim = folder / "victim.txt";
    std::ofstream(victim) << "keep";
    auto path = (folder / "v.mp4").string();
    std::string error;
    auto writer = ScreenVideoWriter::create(path, error);
    ASSERT_TRUE(writer) << error;
    for (const auto& name : files()) {
        if (name.starts_with(ScreenVideoWriter::temporaryPrefix(path))) {
            fs::remove(folder / name);
            fs::create_symlink(victim, folder / name);
        }
    }
    writer->append(plain(16, 16, 0, 0, 255), 0);
    EXPECT_EQ(writer->finish(), path + ": cannot be written (its temporary file was replaced)");
    EXPECT_EQ(bytes(victim), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// Temporary files that killed runs left beside the video go when the next video of that name is
// made; a writer's that is still there stays, and so do other names'.
TEST_F(ScreenVideoWriterTest, RemovesTheTemporaryFilesOfKilledRuns) {
    auto path = (folder / "v.mp4").string();
    const auto v = ScreenVideoWriter::temporaryPrefix(path);
    const auto w = ScreenVideoWriter::temporaryPrefix((folder / "w.mp4").string());
    for (const auto& name : {v + "abc123", w + "abc123", v + "x"}) {
        std::ofstream(folder / name) << "left";
    }
    std::string error;
    auto live = ScreenVideoWriter::create(path, error);
    ASSERT_TRUE(live) << error;
    EXPECT_EQ(writeVideo(path), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / (v + "abc123")));
    EXPECT_TRUE(fs::exists(folder / (w + "abc123")));
    EXPECT_TRUE(fs::exists(folder / (v + "x"))) << "not a temporary file's name";
    EXPECT_TRUE(fs::exists(folder / "v.mp4"));
    EXPECT_EQ(files().size(), 4u) << "and the live writer's";
}
