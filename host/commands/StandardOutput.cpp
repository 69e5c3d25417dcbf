/*
 * Stands in as the stream's buffer while a command runs. The constructor flushes the stream and
 * swaps itself in, and characters then collect in an 8192-byte array. overflow, sync, finish and
 * the destructor each empty that array through drain_, which writes to descriptor 1. The first
 * failed write's errno stays in fault_, so every later drain writes nothing and finish turns that
 * errno into a message.
 */
#include "host/commands/StandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

StandardOutput::StandardOutput(std::ostream& stream) : stream_(stream) {
    // Flushed before the swap, so text already held by the old buffer goes out ahead of anything
    // written through this one.
    stream_.flush();
    replaced_ = stream_.rdbuf(this);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardOutput::~StandardOutput() {
    drain_();
    stream_.rdbuf(replaced_);
}

std::optional<std::string> StandardOutput::finish() {
    if (drain_()) return std::nullopt;
    return std::string("standard output: cannot be written (") + std::strerror(fault_) + ")";
}

void StandardOutput::keepStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int taken = ::open("/dev/null", O_RDONLY);
        // Lower numbers are taken first, so it lands on `descriptor`.
        if (taken >= 0 && taken != descriptor) ::close(taken);
    }
}

int StandardOutput::overflow(int c) {
    if (!drain_()) return traits_type::eof();
    // An eof argument only asks for a drain: it reports success and stores no character.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int StandardOutput::sync() {
    return drain_() ? 0 : -1;
}

bool StandardOutput::drain_() {
    const char* next = pbase();
    while (fault_ == 0 && next < pptr()) {
        const ssize_t written = ::write(STDOUT_FILENO, next, std::size_t(pptr() - next));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fault_ = errno;
        if (written == 0) fault_ = EIO;  // no progress, and no reason given
        next += written > 0 ? written : 0;
    }
    // What could not be written is dropped: the command fails for it.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return fault_ == 0;
}

}  // namespace host
