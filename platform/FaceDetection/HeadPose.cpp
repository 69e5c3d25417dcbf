#include "platform/FaceDetection/HeadPose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/FaceDetection/HeadModel.h"

namespace platform {

namespace {

constexpr double kDegrees = 180 / 3.14159265358979323846;
constexpr int kParameters = 4;  // yaw, pitch, roll (radians), scale
using Parameters = std::array<double, kParameters>;
using Matrix = std::array<std::array<double, 3>, 3>;

// The head nodded by `pitch` about its ear-to-ear axis, then turned by `yaw` about the vertical
// axis, then by `roll` in the picture's plane: Rz(roll) · Ry(yaw) · Rx(pitch). Roll is then the
// angle at which the picture shows the head's ear-to-ear axis, which a nod does not tilt however
// far the head is turned.
Matrix rotation(double yaw, double pitch, double roll) {
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch),
                 cr = std::cos(roll), sr = std::sin(roll);
    const Matrix ryx{{{cy, sy * sp, sy * cp}, {0, cp, -sp}, {-sy, cy * sp, cy * cp}}};
    Matrix r{};
    for (int j = 0; j < 3; ++j) {
        r[0][j] = cr * ryx[0][j] - sr * ryx[1][j];
        r[1][j] = sr * ryx[0][j] + cr * ryx[1][j];
        r[2][j] = ryx[2][j];
    }
    return r;
}

class Fit {
  public:
    explicit Fit(const LandmarkModel::Shape& shape) {
        const auto& model = HeadModel::points();
        for (const auto& p : model) {
            centre_.x += shape[p.index].x / double(kCount);
            centre_.y += shape[p.index].y / double(kCount);
            modelCentre_[0] += p.x / double(kCount);
            modelCentre_[1] += p.y / double(kCount);
            modelCentre_[2] += p.z / double(kCount);
        }
        for (std::size_t i = 0; i < kCount; ++i) {
            points_[i] = {shape[model[i].index].x - centre_.x, shape[model[i].index].y - centre_.y};
        }
        outerCorners_ = {shape[36], shape[45]};
    }

    // Gauss-Newton from a head facing the camera, tilted as its outer eye corners and sized as
    // their distance say.
    HeadPose solve() const {
        const auto [a, b] = outerCorners_;
        Parameters x{0, 0, std::atan2(b.y - a.y, b.x - a.x), std::hypot(b.x - a.x, b.y - a.y)};
        if (!(x[3] > 0) || !std::isfinite(x[3])) return {};
        for (int iteration = 0; iteration < 20; ++iteration) {
            const Parameters step = step_(x);
            double largest = 0;
            for (int k = 0; k < kParameters; ++k) {
                x[k] += step[k];
                largest = std::max(largest, std::abs(step[k]) / (k == 3 ? x[3] : 1));
            }
            if (!(largest > 1e-7)) break;
        }
        const auto r = residuals_(x);
        double sum = 0;
        for (double v : r) sum += v * v;
        // Points that lie on no head (not a number among them) leave no pose.
        if (!std::isfinite(sum)) return {};
        for (double v : x) {
            if (!std::isfinite(v)) return {};
        }
        // The iterations may wind an angle round more than once (a roll of 729° on a shape far
        // from any head): the same rotation is told within a half turn either way.
        const auto angle = [](double radians) {
            return std::remainder(radians, 2 * std::numbers::pi) * kDegrees;
        };
        HeadPose pose;
        pose.yaw = angle(x[0]);
        pose.pitch = angle(x[1]);
        pose.roll = angle(x[2]);
        pose.scale = x[3];
        pose.residual = std::sqrt(sum / double(points_.size())) / x[3];
        return pose;
    }

  private:
    static constexpr std::size_t kCount = HeadModel::kPointCount;
    using Residuals = std::array<double, 2 * kCount>;

    // The model's points placed by `x` less the face's, both centred on their centroids (the best
    // shift lays the centroids on each other).
    Residuals residuals_(const Parameters& x) const {
        const Matrix r = rotation(x[0], x[1], x[2]);
        const auto& model = HeadModel::points();
        Residuals out;
        for (std::size_t i = 0; i < kCount; ++i) {
            const double p[3] = {model[i].x - modelCentre_[0], model[i].y - modelCentre_[1],
                                 model[i].z - modelCentre_[2]};
            out[2 * i] = x[3] * (r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2]) - points_[i].x;
            out[2 * i + 1] =
                x[3] * (r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2]) - points_[i].y;
        }
        return out;
    }

    // The Gauss-Newton step (numerical derivatives; the normal equations solved by elimination).
    Parameters step_(const Parameters& x) const {
        const Residuals r = residuals_(x);
        std::array<Residuals, kParameters> jacobian;
        for (int k = 0; k < kParameters; ++k) {
            Parameters moved = x;
            const double h = k == 3 ? 1e-6 * x[3] : 1e-6;
            moved[k] += h;
            const Residuals m = residuals_(moved);
            for (std::size_t i = 0; i < r.size(); ++i) jacobian[k][i] = (m[i] - r[i]) / h;
        }
        std::array<std::array<double, kParameters + 1>, kParameters> system{};
        for (int a = 0; a < kParameters; ++a) {
            for (std::size_t i = 0; i < r.size(); ++i) {
                for (int b = 0; b < kParameters; ++b)
                    system[a][b] += jacobian[a][i] * jacobian[b][i];
                system[a][kParameters] -= jacobian[a][i] * r[i];
            }
        }
        return solved(system);
    }

    static Parameters solved(std::array<std::array<double, kParameters + 1>, kParameters> m) {
        for (int c = 0; c < kParameters; ++c) {
            int pivot = c;
            for (int row = c + 1; row < kParameters; ++row) {
                if (std::abs(m[row][c]) > std::abs(m[pivot][c])) pivot = row;
            }
            std::swap(m[c], m[pivot]);
            if (!(std::abs(m[c][c]) > 1e-12)) return {};
            for (int row = 0; row < kParameters; ++row) {
                if (row == c) continue;
                const double f = m[row][c] / m[c][c];
                for (int k = c; k <= kParameters; ++k) m[row][k] -= f * m[c][k];
            }
        }
        Parameters out;
        for (int k = 0; k < kParameters; ++k) out[k] = m[k][kParameters] / m[k][k];
        return out;
    }

    CGPoint centre_;
    std::array<double, 3> modelCentre_{};  // zero but for the model's rounding
    std::array<CGPoint, kCount> points_;
    std::pair<CGPoint, CGPoint> outerCorners_;  // 36 and 45, for the first guess
};

}  // namespace

HeadPose HeadPose::fit(const LandmarkModel::Shape& points) {
    return Fit(points).solve();
}

}  // namespace platform
