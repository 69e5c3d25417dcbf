#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/RunOutput.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/UIKit/PNGDecoder.h"

using namespace host;

namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of its own for each test, removed afterwards.
class RunOutputTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lumora-run-output-" + std::to_string(::getpid()));
};

}  // namespace

TEST_F(RunOutputTest, WritesThePicturesOnlyForASuccess) {
    // A 4 × 2 bitmap shown turned a quarter: the photo is written upright, 2 × 4.
    auto bitmap = platform::CGImage::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    RunResult success;
    success.exitStatus = ExitStatus::success;
    success.photo = platform::UIImage::make(bitmap, 1, platform::UIImage::Orientation::right);
    success.croppedPhoto = platform::UIImage::make(bitmap);
    success.events = {{0.35, "presented"}, {2.5, "end", {{"reason", "finished"}, {"exit", 0}}}};
    ASSERT_EQ(RunOutput::write(folder, success), std::nullopt);

    std::string fault;
    auto photo = read(folder / "photo.png");
    auto decoded = platform::PNGDecoder::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(photo.data()), photo.size()), fault);
    ASSERT_TRUE(decoded) << fault;
    EXPECT_EQ(decoded->width(), 2);
    EXPECT_EQ(decoded->height(), 4);
    EXPECT_TRUE(std::filesystem::exists(folder / "crop.png"));
    EXPECT_EQ(read(folder / "events.jsonl"),
              "{\"t\":0.35,\"event\":\"presented\"}\n"
              "{\"t\":2.5,\"event\":\"end\",\"reason\":\"finished\",\"exit\":0}\n");
    EXPECT_EQ(read(folder / "analytics.json"), success.analytics.asJSON().value() + "\n");

    // A later run without success in the same folder leaves no pictures of the earlier one.
    RunResult aborted;
    aborted.exitStatus = ExitStatus::aborted;
    ASSERT_EQ(RunOutput::write(folder, aborted), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / "photo.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "crop.png"));
    EXPECT_EQ(read(folder / "events.jsonl"), "");
}

TEST_F(RunOutputTest, NamesTheFolderItCannotMake) {
    std::ofstream(folder.string()) << "a file in the way";
    auto fault = RunOutput::write(folder / "out", RunResult{});
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->rfind((folder / "out").string() + ": cannot be created", 0), 0u) << *fault;
}
