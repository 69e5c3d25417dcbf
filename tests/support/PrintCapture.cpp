/*
 * Installs a sink that stores each printed line, and puts the previous sink back on destruction.
 */
#include "support/PrintCapture.h"

namespace lumora::testing {

PrintCapture::PrintCapture() {
    previous_ = platform::setPrintSink([this](std::string_view line) { lines_.emplace_back(line); });
}

PrintCapture::~PrintCapture() { platform::setPrintSink(std::move(previous_)); }

}  // namespace lumora::testing
