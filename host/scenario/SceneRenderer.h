#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/FaceDetection/DetectedFace.h"

namespace host {

// Draws the deterministic picture of a frame: a background shaded from top to bottom and each face
// as the camera would film it (SceneFace: a head in its box, eyes at its eye positions, turned,
// smiling and blinking as its record says), so that photos and crops taken from the frames are
// real pictures of the scene and the screen shows what the scripted person does. A frame that
// shows the same faces as the one before (a person holding still, most frames) is a copy of its
// picture, which costs a fraction of drawing it.
class SceneRenderer {
  public:
    struct Bgra {
        std::uint8_t b = 0, g = 0, r = 0, a = 255;
        bool operator==(const Bgra&) const = default;
    };
    static constexpr Bgra faceColour{140, 172, 224, 255};
    static constexpr Bgra eyeColour{40, 30, 30, 255};

    SceneRenderer(int width, int height);
    ~SceneRenderer();

    // A BGRA buffer of the renderer's size; absent when that size is not positive. Safe to call
    // from several threads at once.
    std::shared_ptr<const platform::CVPixelBuffer> render(
        const std::vector<platform::DetectedFace>& faces) const;

  private:
    struct LastPicture;

    int width_;
    int height_;
    std::vector<std::uint8_t> background_;
    const std::unique_ptr<LastPicture> last_;
};

}  // namespace host
