#include "PoseHeads.h"

#include <string>
#include <vector>

#include "VideoFrames.h"
#include "platform/CoreGraphics/BitmapTransforms.h"

using namespace platform;

namespace detector_test {

// The astronaut's, the bald men's and the officer's videos show the renders at 0.7, 0.7 and 0.49
// of their size.
const PosePerson kPosePeople[4] = {
    {"astronaut", 1, 130}, {"hopper", -1, 107}, {"baldman1", -1, 154}, {"baldman2", -1, 154}};

std::string posePath(const std::string& name) {
    return std::string(LUMORA_TEST_DATA_DIR) + "/pose/" + name;
}

std::map<int, std::shared_ptr<const CGImage>> poseHeads(const PosePerson& person) {
    std::map<int, std::shared_ptr<const CGImage>> heads;
    VideoFrames video(posePath(std::string(person.name) + "/turn.mp4"));
    for (int frame = 0; auto pixels = video.next(); ++frame) {
        // The middle frame of the three of each step, on the way out.
        if (frame % 3 != 1 || frame / 3 > 12) continue;
        const int yaw = 5 * (frame / 3) * person.side;
        auto picture = CGImage::make(
            pixels->width(), pixels->height(),
            std::vector<std::uint8_t>(pixels->data(),
                                      pixels->data() + pixels->bytesPerRow() * pixels->height()));
        heads[-yaw] = mirroredBitmap(*picture);
        heads[yaw] = std::move(picture);
    }
    return heads;
}

}  // namespace detector_test
