#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The ```cpp blocks of a Markdown page, without their fences.
std::vector<std::string> cppBlocks(const std::string& page) {
    const std::string open = "```cpp\n", close = "```\n";
    std::vector<std::string> blocks;
    for (auto start = page.find(open); start != std::string::npos; start = page.find(open, start)) {
        start += open.size();
        auto end = page.find(close, start);
        if (end == std::string::npos) break;
        blocks.push_back(page.substr(start, end - start));
        start = end + close.size();
    }
    return blocks;
}

}  // namespace

// The host developers' page walks through the example host in its own lines: every code block
// it shows is a piece of the example as it stands, so the two cannot drift apart.
TEST(ExampleHostPage, ItsCodeIsTheExamplesOwn) {
    const std::string root = LUMORA_EXAMPLES_DIR "/..";
    auto example = contents(root + "/examples/host/main.cpp");
    auto blocks = cppBlocks(contents(root + "/docs/host-developers.md"));
    ASSERT_FALSE(example.empty());
    ASSERT_FALSE(blocks.empty()) << "the page shows no code";
    for (const auto& block : blocks) {
        EXPECT_NE(example.find(block), std::string::npos) << "not in examples/host/main.cpp:\n"
                                                          << block;
    }
}
