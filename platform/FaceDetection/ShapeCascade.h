#pragma once

#include <dlib/array2d.h>
#include <dlib/geometry.h>
#include <dlib/matrix.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// dlib's shape predictor (a cascade of regression-tree forests) read from its model file into flat
// arrays. It gives dlib's own results, sum for sum, in about a third of the time: the leaves each
// tree chooses lie in one block per stage and are added in the order the trees choose them, the
// next ones fetched ahead, where dlib keeps each leaf in an allocation of its own and waits for
// memory at every one. It can also start from a shape other than its mean.
class ShapeCascade {
  public:
    using Image = dlib::array2d<unsigned char>;
    // A shape's points x0, y0, x1, y1 … in the box's unit square (0 to 1 across the box).
    using Points = dlib::matrix<float, 0, 1>;

    // The cascade in `in` (dlib's serialization of a shape predictor); null with `error` set when
    // it is no such cascade, its shapes have other than `parts` points, or an index in it reaches
    // beyond its own arrays. dlib's exceptions pass through.
    static std::unique_ptr<const ShapeCascade> read(std::istream& in, unsigned long parts,
                                                    std::string& error);

    // The points of the face that `box` of `image` holds: the mean shape of the faces the cascade
    // was taught on, moved by every stage onto it.
    Points run(const Image& image, const dlib::rectangle& box) const {
        return run(image, box, mean_);
    }
    // `start` (a shape in the box's unit square) moved by every stage instead.
    Points run(const Image& image, const dlib::rectangle& box, Points start) const;

  private:
    struct Split {
        std::uint32_t first, second;  // feature pixels compared
        float threshold;
    };
    struct Stage {
        // The feature pixels, each an offset from a point of the shape.
        std::vector<unsigned long> anchors;
        std::vector<dlib::vector<float, 2>> offsets;
        std::vector<Split> splits;  // each tree's splits in turn, a full binary tree's order
        std::vector<float> leaves;  // each tree's leaves in turn, each a whole shape's step
        std::size_t trees = 0;
    };

    Points mean_;
    std::vector<Stage> stages_;
    std::size_t splitsPerTree_ = 0;
};

}  // namespace platform
