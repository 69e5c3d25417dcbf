/*
 * Rewrites a movie file on disk into a damaged copy for tests. The whole file is read into memory,
 * edited, and written back over the same path. claimFrameSize finds the n-th JPEG picture inside
 * the top-level mdat atom and changes the width and height its frame header claims. cutShort moves
 * the moov index in front of mdat, shifts the stco chunk offsets to match, and keeps only the
 * first half of mdat. Both throw std::logic_error when the atom or picture they need is missing.
 */
#include "HostileFilms.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace lumora::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a 32-bit big-endian value; bytes 00 00 01 00 give 256. The caller must leave 4 bytes from
// at.
std::uint32_t bigEndian(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Writes a value as 4 big-endian bytes, the inverse of bigEndian.
void setBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
}

// Where the top-level atom `type` starts, and its size.
std::pair<std::size_t, std::size_t> atom(const Bytes& film, const char* type) {
    // Steps from atom to atom by each header's size. A size under 8 cannot hold its own header, so
    // the walk stops there rather than loop or step back.
    for (std::size_t at = 0; at + 8 <= film.size();) {
        const std::size_t size = bigEndian(film, at);
        if (size < 8) break;
        if (std::equal(type, type + 4, film.begin() + long(at + 4))) return {at, size};
        at += size;
    }
    // A missing atom is a logic_error naming the type searched for.
    throw std::logic_error(std::string("no atom ") + type);
}

Bytes read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An unreadable path yields an empty vector, and the later atom lookup then throws.
    return {std::istreambuf_iterator<char>(file), {}};
}

void write(const std::string& path, const Bytes& bytes) {
    // Truncates first, so a shorter result leaves no old bytes behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// The count starts at −1 so that the first 0xff 0xd8 start marker makes it 0, which makes frame
// 0-based. Only the first frame header (0xff 0xc0) after the wanted picture's start is changed.
// Its bytes 5–6 hold the height and bytes 7–8 the width, big-endian. The loop bound keeps the byte
// at 8 past the marker inside mdat.
void HostileFilms::claimFrameSize(const std::string& path, int frame, int width, int height) {
    Bytes film = read(path);
    const auto [mdat, size] = atom(film, "mdat");
    int pictures = -1;
    for (std::size_t at = mdat; at + 9 < mdat + size; ++at) {
        if (film[at] != 0xff) continue;
        if (film[at + 1] == 0xd8) ++pictures;
        if (film[at + 1] == 0xc0 && pictures == frame) {
            film[at + 5] = std::uint8_t(height >> 8), film[at + 6] = std::uint8_t(height);
            film[at + 7] = std::uint8_t(width >> 8), film[at + 8] = std::uint8_t(width);
            write(path, film);
            return;
        }
    }
    throw std::logic_error("no such frame");
}

// Requires the index after mdat. stco entries are absolute file offsets, and putting the index
// first pushes every picture on by moovSize. The count is read 8 bytes past the type, after
// version and flags, and the entries follow 4 bytes apart.
void HostileFilms::cutShort(const std::string& path) {
    const Bytes film = read(path);
    const auto [mdat, mdatSize] = atom(film, "mdat");
    const auto [moov, moovSize] = atom(film, "moov");
    if (moov < mdat) throw std::logic_error("the index comes first already");
    Bytes index(film.begin() + long(moov), film.begin() + long(moov + moovSize));
    // The pictures move on by the index's size: so do the chunk offsets that point at them.
    for (std::size_t at = 4; at + 8 <= index.size(); ++at) {
        if (!std::equal(index.begin() + long(at), index.begin() + long(at + 4), "stco")) continue;
        const std::uint32_t count = bigEndian(index, at + 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = at + 12 + 4 * std::size_t(i);
            setBigEndian(index, entry, bigEndian(index, entry) + std::uint32_t(moovSize));
        }
    }
    // Keeps the bytes before mdat, then the index, then half of mdat; for a 1000-byte mdat, 500
    // bytes remain. The mdat header still states its full size.
    Bytes streamable(film.begin(), film.begin() + long(mdat));
    streamable.insert(streamable.end(), index.begin(), index.end());
    streamable.insert(streamable.end(), film.begin() + long(mdat),
                      film.begin() + long(mdat + mdatSize / 2));
    write(path, streamable);
}

}  // namespace lumora::testing
