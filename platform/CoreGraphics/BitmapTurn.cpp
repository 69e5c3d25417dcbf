#include "platform/CoreGraphics/BitmapTurn.h"

namespace platform {

namespace {
int normalized(int quarterTurns) {
    return ((quarterTurns % 4) + 4) % 4;
}
}  // namespace

// A flip followed by q turns is undone by the same flip-and-turn; q plain turns by -q turns.
BitmapTurn BitmapTurn::inverse() const {
    return {flipFirst ? normalized(quarterTurns) : normalized(-quarterTurns), flipFirst};
}

// A flip reverses the sense of the turns made before it: flip · turn(q) = turn(-q) · flip.
BitmapTurn BitmapTurn::then(BitmapTurn next) const {
    int turns = next.flipFirst ? -quarterTurns : quarterTurns;
    return {normalized(next.quarterTurns + turns), flipFirst != next.flipFirst};
}

}  // namespace platform
