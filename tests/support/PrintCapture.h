#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/Print.h"

namespace lumora::testing {

// Collects the printed lines while it lives, instead of writing them to standard output.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    platform::PrintSink previous_;
};

}  // namespace lumora::testing
