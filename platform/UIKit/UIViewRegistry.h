#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// The view classes a layout may name, each made through its decoding initialiser. The platform's
// own classes are always there; a library adds its classes (by a Registrar at namespace scope, or
// by add()) so that the platform never includes its headers. Like the classes themselves, the
// registry is process-wide. Thread-safe.
class UIViewRegistry {
  public:
    // Makes a view from its attributes; may give nothing (or call coder.failWithError) when it
    // cannot use them.
    using Factory = std::function<std::shared_ptr<UIView>(NSCoder& coder)>;

    static UIViewRegistry& shared();

    // Registers (or replaces) a class under `name`.
    void add(const std::string& name, Factory factory);
    template <class T>
    void add(const std::string& name) {
        add(name,
            [](NSCoder& coder) -> std::shared_ptr<UIView> { return std::make_shared<T>(coder); });
    }

    // The factory of `name`, or an empty one.
    Factory factory(const std::string& name) const;

    // Registers a class while static objects are set up: `static UIViewRegistry::Registrar<X>
    // r("X");`
    template <class T>
    struct Registrar {
        explicit Registrar(const std::string& name) { UIViewRegistry::shared().add<T>(name); }
    };

  private:
    UIViewRegistry();

    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
};

}  // namespace platform
