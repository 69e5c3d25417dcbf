#pragma once

#include <utility>

namespace lumora {

// A member that everyone may read and only its owning class may write: it reads as a T, while
// assignment is private to `Owner`. For state a class shows for observation (a host, a test)
// but keeps to itself.
template <class T, class Owner>
class ReadOnly {
  public:
    ReadOnly() = default;
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    operator const T&() const { return value_; }
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }

  private:
    friend Owner;

    explicit ReadOnly(T value) : value_(std::move(value)) {}
    ReadOnly& operator=(T value) {
        value_ = std::move(value);
        return *this;
    }

    T value_{};
};

}  // namespace lumora
