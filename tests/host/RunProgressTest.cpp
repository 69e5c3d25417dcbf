#include <gtest/gtest.h>

#include <sstream>

#include "host/run/RunProgress.h"

using namespace host;

TEST(RunProgress, ShowsTheScenarioTimeAndTheRateOnlyOnceARunLasts) {
    double wall = 100;
    std::ostringstream out;
    {
        RunProgress progress(out, 600, [&wall] { return wall; });
        wall = 101.9;
        progress.update(30, 3000);
        EXPECT_EQ(out.str(), "") << "a short run prints nothing";

        wall = 102;
        progress.update(40, 4000);
        EXPECT_EQ(out.str(), "\r\033[K40.0 s of 600 s scenario time, 2000 frames/s");
        wall = 102.2;
        progress.update(41, 4100);
        EXPECT_EQ(out.str().find("41.0 s"), std::string::npos) << "at most twice a second";

        // Other output to the terminal clears the line; the next update shows it again.
        progress.clear();
        out.str("");
        progress.update(42, 4400);
        EXPECT_EQ(out.str(), "\r\033[K42.0 s of 600 s scenario time, 2000 frames/s");
        out.str("");

        // With a video of the screen, its pictures are counted.
        wall = 103;
        progress.update(43, 4600, 4590);
        EXPECT_EQ(out.str(), "\r\033[K43.0 s of 600 s scenario time, 1533 frames/s, 4590 pictures");
        out.str("");
    }
    EXPECT_EQ(out.str(), "\r\033[K") << "the line is erased at the end";
}
