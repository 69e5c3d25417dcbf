#pragma once

#include <cairo.h>

#include <optional>
#include <vector>

#include "platform/FaceDetection/DetectedFace.h"

namespace host {

// One scripted face as the front camera of a phone held upright films it: a head in the record's
// box, eyes at its eye positions, and the rest of the face placed from the record's values, so
// that a person watching the screen sees what the detector is told. The picture on the screen is
// the frame turned upright and mirrored, which is the frame transposed: the screen's x is the
// frame's y. In that upright picture the face turns clockwise by `roll`; a negative `yaw` (the
// person's left) moves the nose, mouth and hairline to the viewer's left, narrows the eye on that
// side and hides that ear; `smile` curves and opens the mouth; the eye-open values close the lids.
class SceneFace {
  public:
    explicit SceneFace(const platform::DetectedFace& face);

    // Draws onto `cr`, whose user space is the frame's pixels.
    void draw(cairo_t* cr) const;

    // Whether the two draw the same picture.
    bool operator==(const SceneFace&) const = default;

  private:
    // A point of the upright picture; in the face's own units (eye distances from the point
    // between the eyes, along and across the turned eye line) unless said otherwise.
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Eye {
        Point at;
        double open = 0;
        bool operator==(const Eye&) const = default;
    };
    struct Head {
        Point centre;
        double rx = 0, ry = 0;
        bool operator==(const Head&) const = default;
    };

    Point toFace_(Point upright) const;
    // How much narrower a feature at `across` (face units from the middle) looks once turned.
    double narrowing_(double across) const;

    void drawEars_(cairo_t* cr, bool inFront) const;
    void drawHead_(cairo_t* cr) const;
    void drawHair_(cairo_t* cr) const;
    void drawEye_(cairo_t* cr, const Eye& eye) const;
    void drawNose_(cairo_t* cr) const;
    void drawMouth_(cairo_t* cr) const;

    Point anchor_;     // between the eyes, upright picture pixels
    double unit_ = 0;  // pixels per face unit
    double roll_ = 0;  // radians, clockwise
    double yaw_ = 0;   // radians, negative to the person's (and the viewer's) left
    double smile_ = 0;
    std::optional<Head> head_;
    std::vector<Eye> eyes_;
};

}  // namespace host
