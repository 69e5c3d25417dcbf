#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Receives each printed line, without its line break.
using PrintSink = std::function<void(std::string_view line)>;

// Prints one line (the system's only logging): to standard output, or to the sink a test installed.
// Thread-safe.
void print(std::string_view line);

// Replaces the sink (an empty one restores standard output) and returns the previous one.
PrintSink setPrintSink(PrintSink sink);

// Stops the program for a broken programming contract: prints the message, then aborts.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace platform
