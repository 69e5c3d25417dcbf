#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace host {

// The program's standard output for the time of a command: what `std::cout` prints goes to
// descriptor 1 through it, and the first write that fails is remembered with the system's
// reason, so that output lost (a full disk, a closed descriptor) fails the command instead of
// passing unseen. The stream it replaces is given back when it ends.
class StandardOutput : public std::streambuf {
  public:
    explicit StandardOutput(std::ostream& stream);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes what is left; the message naming standard output and why it could not be written,
    // or nothing.
    std::optional<std::string> finish();

    // Gives each of the descriptors 0, 1 and 2 that is closed a node of its own (/dev/null, read
    // only): otherwise the next file the program opens would take its number and receive what
    // is printed, while writes to it still fail as they would have.
    static void keepStandardDescriptors();

  protected:
    int overflow(int c) override;
    int sync() override;

  private:
    // Writes the buffer out; false once a write has failed.
    bool drain_();

    std::ostream& stream_;
    std::streambuf* replaced_;
    std::array<char, 8192> buffer_{};
    int fault_ = 0;  // errno of the first failed write
};

}  // namespace host
