#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text itself, or, when longer than `limit` bytes, its start and its end around "…" (a fault
// is as likely at the end of a long name as at its start), cut on UTF-8 character boundaries, so
// that no message echoes megabytes of input.
inline std::string cutInMiddle(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t head = limit / 2, tail = text.size() - limit / 2;
    while (head > 0 && continuation(text[head])) --head;
    while (tail < text.size() && continuation(text[tail])) ++tail;
    return std::string(text.substr(0, head)) + "…" + std::string(text.substr(tail));
}

}  // namespace platform
