#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/CoreGraphics/CGImage.h"

namespace detector_test {

// A person of tests/data/pose, whose committed turn video (turn.mp4: every 5° from 0 to 60 to one
// side and back, three frames each) shows their head turned by known angles.
struct PosePerson {
    const char* name;
    int side;          // of the video's turn: 1 to the person's right
    double faceWidth;  // pixels, facing ahead (the frontal scan's box)
};

// The file `name` of tests/data/pose ("hopper/turn.mp4").
std::string posePath(const std::string& name);

// The four people of tests/data/pose.
extern const PosePerson kPosePeople[4];

// The person's head turned by each multiple of 5° up to 60 either way: the frames of their turn
// video on its side, their mirror images on the other (a head turned the other way is the
// mirror image).
std::map<int, std::shared_ptr<const platform::CGImage>> poseHeads(const PosePerson& person);

}  // namespace detector_test
