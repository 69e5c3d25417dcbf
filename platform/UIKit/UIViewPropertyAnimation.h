#pragma once

#include <cmath>

namespace platform {

// What one animated property of a view shows between an animation's start and end: the value it
// runs from and to, when, for how long and along which curve. `model` is the model value the
// animation was made for; once the model value is set to anything else, the animation no longer
// shows (the new value shows at once). Main thread.
template <class T>
struct UIViewPropertyAnimation {
    enum class Curve { linear, easeInEaseOut };

    T from;
    T to;
    T model;
    double beginTime = 0;
    double duration = 0;
    Curve curve = Curve::easeInEaseOut;

    bool isRunning(double time) const {
        return time >= beginTime && time < beginTime + duration && duration > 0;
    }
    // How far along the curve the animation is at `time`, 0 … 1.
    double fraction(double time) const {
        if (!(duration > 0)) return 1;
        double t = std::fmin(1, std::fmax(0, (time - beginTime) / duration));
        if (curve == Curve::linear) return t;
        return t * t * (3 - 2 * t);  // eases in and out, like a cubic ease-in-ease-out
    }
};

}  // namespace platform
