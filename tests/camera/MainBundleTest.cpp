/*
 * Checks the main bundle the simulated environment sets up. By default it is the running program's
 * folder. Once it is replaced by a bundle on a temporary folder, NSLocalizedString reads the
 * English Localizable.json table there and returns the key itself for any key the table lacks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Foundation/Bundle.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(MainBundle, LooksUpTheHostsDefaultTableAndFallsBackToTheKey) {
    // The process ID keeps concurrently running test processes apart.
    fs::path folder =
        fs::temp_directory_path() / ("lumora-main-bundle-" + std::to_string(::getpid()));
    fs::create_directories(folder / "en.lproj");
    std::ofstream(folder / "en.lproj" / "Localizable.json") << R"({"OK": "Okay"})";
    ::setenv("LANGUAGE", "en", 1);

    SimulatedEnvironment env;
    EXPECT_FALSE(Bundle::main()->bundlePath().empty()) << "the program's folder by default";
    Bundle::setMain(std::make_shared<Bundle>(folder));
    EXPECT_EQ(NSLocalizedString("OK", "Alert OK button"), "Okay");
    EXPECT_EQ(NSLocalizedString("Settings", "Alert button to open Settings"), "Settings");
    fs::remove_all(folder);
    ::unsetenv("LANGUAGE");
}

TEST(MainBundle, EachEnvironmentStartsWithTheProgramsFolder) {
    SimulatedEnvironment env;
    EXPECT_EQ(Bundle::main()->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path());
}
