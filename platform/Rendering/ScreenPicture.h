#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Leaves the bytes it makes room for as they are: a picture is painted whole, so zeroing its
// megabytes first would only cost time.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One drawn picture of the screen: opaque BGRA (byte order B, G, R, A; A = 255), rows of width * 4
// bytes, no padding.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> bgra;
};

}  // namespace platform
