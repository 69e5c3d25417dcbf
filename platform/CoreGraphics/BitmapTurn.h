#pragma once

namespace platform {

// One of the eight ways to lay a picture on a pixel grid: quarter turns clockwise, after an
// upside-down flip when `flipFirst` is set.
struct BitmapTurn {
    int quarterTurns = 0;
    bool flipFirst = false;

    // Whether width and height change places.
    bool swapsAxes() const { return quarterTurns % 2 != 0; }
    // The turn that undoes this one.
    BitmapTurn inverse() const;
    // This turn, then `next`.
    BitmapTurn then(BitmapTurn next) const;

    bool operator==(const BitmapTurn&) const = default;
};

}  // namespace platform
