/*
 * Reads a dlib shape predictor from its serialized form, checks it, and copies each stage's trees
 * into flat split and leaf arrays that run then walks to move a shape. read checks the version,
 * the mean shape's size, that stage counts agree, that trees are full and equally deep, and that
 * every index stays inside its stage, before it copies a stage. run goes through the stages in
 * order. For each it reads feature pixels around the current shape, picks one leaf per tree, and
 * adds those leaves to the shape in tree order. mean_, stages_ and splitsPerTree_ are set only by
 * read and are read-only afterwards.
 */
#include "platform/FaceDetection/ShapeCascade.h"

#include <dlib/image_processing/shape_predictor.h>

#include <algorithm>

namespace platform {

namespace {

using Forest = std::vector<dlib::impl::regression_tree>;

// Why the trees of one stage cannot be laid out flat (full binary trees, each with `splits`
// splits, comparing the stage's `features` feature pixels and stepping shapes of `size` values);
// empty when they can.
std::string faultIn(const Forest& forest, std::size_t splits, std::size_t features, long size) {
    for (const auto& tree : forest) {
        if (tree.splits.size() != splits || tree.leaf_values.size() != splits + 1)
            return "trees of differing depths";
        for (const auto& split : tree.splits) {
            if (split.idx1 >= features || split.idx2 >= features)
                return "a split on a feature it does not have";
        }
        for (const auto& leaf : tree.leaf_values) {
            if (leaf.size() != size) return "a step of another shape's size";
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<const ShapeCascade> ShapeCascade::read(std::istream& in, unsigned long parts,
                                                       std::string& error) {
    int version = 0;
    dlib::deserialize(version, in);
    if (version != 1) {
        error = "not a shape predictor of a known version";
        return nullptr;
    }
    auto cascade = std::make_unique<ShapeCascade>();
    std::vector<Forest> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> offsets;
    dlib::deserialize(cascade->mean_, in);
    dlib::deserialize(forests, in);
    dlib::deserialize(anchors, in);
    dlib::deserialize(offsets, in);
    // The mean holds an x and a y per point, so with parts = 5 it must have exactly 10 values.
    if (cascade->mean_.size() != long(2 * parts)) {
        error = "its shapes do not have " + std::to_string(parts) + " points";
        return nullptr;
    }
    if (forests.empty() || forests.size() != anchors.size() || anchors.size() != offsets.size()) {
        error = "its stages do not match";
        return nullptr;
    }
    for (std::size_t s = 0; s < forests.size(); ++s) {
        // Each anchor is paired with one offset to make one feature pixel, so the two lists must
        // be the same length.
        if (forests[s].empty() || anchors[s].size() != offsets[s].size()) {
            error = "its stages do not match";
            return nullptr;
        }
    }
    // A full binary tree's leaves are a power of two.
    const std::size_t splits = forests.front().front().splits.size();
    // This test is zero exactly when splits + 1 is a power of two: 15 splits give 16 & 15 = 0 and
    // are accepted, while 14 give 15 & 14 = 14 and are rejected. The first tree sets the depth
    // that faultIn then requires of every other tree.
    if (((splits + 1) & splits) != 0) {
        error = "trees that are not full";
        return nullptr;
    }
    cascade->splitsPerTree_ = splits;
    for (std::size_t s = 0; s < forests.size(); ++s) {
        // Anchors index points of the shape, so each must be below `parts`. The stage's feature
        // count is its number of anchors.
        if (std::any_of(anchors[s].begin(), anchors[s].end(),
                        [parts](unsigned long anchor) { return anchor >= parts; }))
            error = "a feature on a point it does not have";
        else
            error = faultIn(forests[s], splits, anchors[s].size(), cascade->mean_.size());
        if (!error.empty()) return nullptr;
        // The stage is added only after its checks pass, so a failed read never hands back a
        // partly filled cascade.
        Stage& stage = cascade->stages_.emplace_back();
        stage.anchors = std::move(anchors[s]);
        stage.offsets = std::move(offsets[s]);
        stage.trees = forests[s].size();
        // Trees are appended in turn, so tree t's splits start at t * splitsPerTree_ and its
        // leaves start at t * (splitsPerTree_ + 1) * size. run relies on this layout.
        for (const auto& tree : forests[s]) {
            for (const auto& split : tree.splits)
                stage.splits.push_back(
                    {std::uint32_t(split.idx1), std::uint32_t(split.idx2), split.thresh});
            for (const auto& leaf : tree.leaf_values)
                stage.leaves.insert(stage.leaves.end(), leaf.begin(), leaf.end());
        }
        forests[s] = {};  // the flat copy replaces it at once: the model is large
    }
    return cascade;
}

ShapeCascade::Points ShapeCascade::run(const Image& image, const dlib::rectangle& box,
                                       Points start) const {
    Points shape = std::move(start);
    // size is twice the number of points, the length of every leaf step.
    const long size = shape.size();
    // Fetching the leaves this many trees ahead keeps memory busy while the sums are made.
    constexpr std::size_t kAhead = 4;
    std::vector<float> features;
    std::vector<const float*> chosen;
    for (const Stage& stage : stages_) {
        // Every tree in a stage compares pixels taken from the shape as it was before the stage,
        // so all leaves can be chosen before any of them is added.
        dlib::impl::extract_feature_pixel_values(image, box, shape, mean_, stage.anchors,
                                                 stage.offsets, features);
        // Each tree's leaf first (the trees read the features only), then the sums in the
        // trees' order, as dlib makes them.
        chosen.resize(stage.trees);
        const Split* splits = stage.splits.data();
        const std::size_t leafCount = splitsPerTree_ + 1;
        for (std::size_t t = 0; t < stage.trees; ++t, splits += splitsPerTree_) {
            std::size_t node = 0;
            // Node i's children are 2i+1 and 2i+2, and any index at or past splitsPerTree_ is a
            // leaf. With 3 splits, nodes 0 to 2 split and nodes 3 to 6 are leaves 0 to 3.
            while (node < splitsPerTree_) {
                const Split& split = splits[node];
                // A difference above the threshold goes to the left child, a difference at or
                // below it goes to the right.
                node = features[split.first] - features[split.second] > split.threshold
                           ? 2 * node + 1
                           : 2 * node + 2;
            }
            // For example, with 3 splits, tree t = 2 ending at node 5 takes leaf (2 * 4 + 5 - 3) *
            // size, its third leaf.
            chosen[t] = stage.leaves.data() + (t * leafCount + node - splitsPerTree_) * size;
        }
        float* out = &shape(0);
        for (std::size_t t = 0; t < stage.trees; ++t) {
            // The leaf added kAhead trees later is prefetched, one prefetch per 16 floats of it.
            if (t + kAhead < stage.trees) {
                for (long k = 0; k < size; k += 16) __builtin_prefetch(chosen[t + kAhead] + k);
            }
            const float* leaf = chosen[t];
            // The leaves are added in the trees' order, so the floating-point sums round as dlib's
            // do.
            for (long k = 0; k < size; ++k) out[k] += leaf[k];
        }
    }
    return shape;
}

}  // namespace platform
