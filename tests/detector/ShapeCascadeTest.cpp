/*
 * Checks ShapeCascade, the flat reading of a dlib landmark cascade, in three ways: against dlib's
 * own shape_predictor on rendered heads, against serialized cascades that are spoiled one field at
 * a time, and against a model file cut in half. `tinyCascade` builds the smallest sound cascade as
 * Parts, and `serialized` writes those parts in the order the reader takes them, so each refusal
 * case changes exactly one thing before reading.
 */
#include <dlib/image_processing/shape_predictor.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DetectorFixture.h"
#include "platform/FaceDetection/LandmarkModel.h"
#include "platform/FaceDetection/OrientedFrame.h"
#include "platform/FaceDetection/ShapeCascade.h"

using namespace platform;
using namespace detector_test;

namespace {

using Tree = dlib::impl::regression_tree;

// The parts of a serialized cascade, each of which a hostile or broken file may get wrong.
struct Parts {
    // The tiny cascade reads with 1, and the "another version" case shows that 2 is refused.
    int version = 1;
    ShapeCascade::Points mean;
    std::vector<std::vector<Tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> offsets;
};

// A tiny sound cascade: two points, one stage of one tree with one split on two feature pixels.
Parts tinyCascade() {
    Parts parts;
    // Two points, interleaved as x then y: (0.25, 0.5) and (0.75, 0.5).
    parts.mean = dlib::matrix<float, 4, 1>{0.25f, 0.5f, 0.75f, 0.5f};
    Tree tree;
    // One split comparing feature pixels 0 and 1 at threshold 0, so the tree has exactly two
    // leaves, each a step of the whole four-value shape.
    tree.splits = {{0, 1, 0.f}};
    tree.leaf_values = {dlib::matrix<float, 4, 1>{0.1f, 0, 0, 0},
                        dlib::matrix<float, 4, 1>{0, 0, -0.1f, 0}};
    parts.forests = {{tree}};
    // Feature 0 hangs on point 0 and feature 1 on point 1; with zero offsets each feature pixel
    // sits on its point.
    parts.anchors = {{0, 1}};
    parts.offsets = {{{0, 0}, {0, 0}}};
    return parts;
}

// The field order must match what ShapeCascade::read consumes. The cut-file test also halves this
// same stream.
std::stringstream serialized(const Parts& parts) {
    std::stringstream out;
    dlib::serialize(parts.version, out);
    dlib::serialize(parts.mean, out);
    dlib::serialize(parts.forests, out);
    dlib::serialize(parts.anchors, out);
    dlib::serialize(parts.offsets, out);
    return out;
}

}  // namespace

// The flat cascade gives dlib's own points on a real face, turned and looking ahead.
TEST(ShapeCascade, GivesDlibsOwnPoints) {
    dlib::shape_predictor predictor;
    dlib::deserialize(LandmarkModel::kDefaultPath) >> predictor;
    std::ifstream file(LandmarkModel::kDefaultPath, std::ios::binary);
    std::string error;
    // 68 is the point count asked for; read refuses any other count, as the three-point case below
    // shows for the two-point cascade.
    const auto cascade = ShapeCascade::read(file, 68, error);
    ASSERT_TRUE(cascade) << error;
    for (int yaw : {0, 40}) {
        SCOPED_TRACE(yaw);
        const auto render = poseRender("hopper", yaw);
        const OrientedFrame frame(pixelsOf(*render), UIImage::Orientation::up);
        const GrayPlane plane = frame.grayUpright(
            CGRect(0, 0, frame.uprightSize().width, frame.uprightSize().height), 1);
        dlib::array2d<unsigned char> image(plane.height, plane.width);
        std::memcpy(dlib::image_data(image), plane.pixels.data(), plane.pixels.size());
        // Both predictors get this same box, from 1/6 to 5/6 across and 1/5 to 5/6 down, so their
        // points can be compared exactly.
        const dlib::rectangle box(plane.width / 6, plane.height / 5, plane.width * 5 / 6,
                                  plane.height * 5 / 6);
        const dlib::full_object_detection dlibs = predictor(image, box);
        const ShapeCascade::Points ours = cascade->run(image, box);
        // Our points are relative to the box. This maps them into image pixels, and dlib::point
        // rounds them so they compare equal to dlib's integer parts.
        const auto toImage = dlib::impl::unnormalizing_tform(box);
        for (unsigned long i = 0; i < dlibs.num_parts(); ++i)
            EXPECT_EQ(dlib::point(toImage(dlib::impl::location(ours, i))), dlibs.part(i)) << i;
    }
}

// A cascade whose indices reach beyond its own arrays, or that cannot be laid out flat, is
// refused before anything is read with it.
TEST(ShapeCascade, RefusesCascadesThatReachBeyondThemselves) {
    const struct {
        const char* name;
        void (*spoil)(Parts&);
        // The point count handed to read. It is 2 except where a mismatch is the spoil.
        unsigned long parts;
    } cases[] = {
        {"another version", [](Parts& p) { p.version = 2; }, 2},
        {"other than the points asked for", [](Parts&) {}, 3},
        {"a split beyond the features", [](Parts& p) { p.forests[0][0].splits[0].idx2 = 2; }, 2},
        {"a feature on a point it lacks", [](Parts& p) { p.anchors[0][1] = 2; }, 2},
        {"a step of another size",
         [](Parts& p) {
             p.forests[0][0].leaf_values[1] = dlib::matrix<float, 2, 1>{0, 0};
         },
         2},
        {"a tree that is not full",
         [](Parts& p) {
             // This gives two splits and three leaves, while a full tree of depth d has 2^d − 1
             // splits and 2^d leaves.
             p.forests[0][0].splits.push_back({0, 1, 0.f});
             p.forests[0][0].leaf_values.push_back(p.mean);
         },
         2},
        {"trees of two depths",
         [](Parts& p) {
             Tree deeper;
             // This tree is full at depth 2, but it shares a stage with the depth-1 tree.
             deeper.splits.assign(3, {0, 1, 0.f});
             deeper.leaf_values.assign(4, p.mean);
             p.forests[0].push_back(deeper);
         },
         2},
        {"stages that do not match", [](Parts& p) { p.anchors.push_back({0}); }, 2},
        {"a stage without trees", [](Parts& p) { p.forests[0].clear(); }, 2},
    };
    {
        std::string error;
        // The unspoiled cascade must read, so each refusal below comes from its spoil alone.
        auto in = serialized(tinyCascade());
        EXPECT_TRUE(ShapeCascade::read(in, 2, error)) << error;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = tinyCascade();
        c.spoil(parts);
        auto in = serialized(parts);
        std::string error;
        EXPECT_FALSE(ShapeCascade::read(in, c.parts, error));
        EXPECT_FALSE(error.empty());
    }
}

// A model file cut short is reported, not read.
TEST(ShapeCascade, AModelFileCutShortIsReported) {
    // The process id keeps runs that happen at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumora-cut-model-" + std::to_string(::getpid()) + ".dat");
    {
        std::ofstream out(path, std::ios::binary);
        std::string whole = serialized(tinyCascade()).str();
        out << whole.substr(0, whole.size() / 2);
    }
    std::string error;
    EXPECT_FALSE(LandmarkModel::load(path.string(), error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    std::filesystem::remove(path);
}
