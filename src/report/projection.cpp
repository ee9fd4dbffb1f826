// The two leading principal components with Eigen. Eigen runs on the
// calling thread only (no OpenMP here), and every sum below is taken in a
// fixed order over fixed blocks of rows, so the plane is the same whatever
// the thread count.
#include "report/projection.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Up to this many inputs the covariance matrix is small enough to form and
// decompose whole; up to this many patterns the Gram matrix is.
constexpr int DIRECT_LIMIT = 256;
// Rows centred and handed to Eigen at a time: at most 256, and a block of
// about 2 MB, so that it is still in the cache when it is read again.
int block_rows(int inputs) { return std::clamp((1 << 18) / std::max(inputs, 1), 8, 256); }
// The iteration: the block's width (the two wanted and six more, which
// speed the convergence of the second), its most passes, and the residual
// that counts as converged, relative to the largest variance.
constexpr int SUBSPACE_WIDTH = 8;
constexpr int MOST_PASSES = 30;
constexpr double RESIDUAL_TOLERANCE = 1e-10;
// Up to this many values (64 MB) the iteration keeps the centred patterns
// rather than centring them again on every pass.
constexpr double KEPT_VALUES = 8 << 20;
// A total variance below this share of the mean squared length is the
// rounding of the mean, not a spread of the patterns.
constexpr double NO_SPREAD = 1e-20;

struct Data {
    std::vector<const float*> rows;  // the finite ones
    int inputs = 0;
    VectorXd mean;
};

// Rows [first, first + rows) of the data, centred, one per row of `block`.
void centred_block(const Data& d, int first, int rows, MatrixXd& block) {
    block.resize(rows, d.inputs);
    for (int r = 0; r < rows; ++r) {
        const float* x = d.rows[std::size_t(first + r)];
        for (int j = 0; j < d.inputs; ++j) block(r, j) = double(x[j]) - d.mean[j];
    }
}

// Calls f(block) for each block of centred rows, in order.
template <class F>
void each_block(const Data& d, F&& f) {
    MatrixXd block;
    const int count = int(d.rows.size());
    const int rows = block_rows(d.inputs);
    for (int first = 0; first < count; first += rows) {
        centred_block(d, first, std::min(rows, count - first), block);
        f(block);
    }
}

// The top two eigenpairs of a symmetric matrix (its lower triangle), the
// largest first.
void top_two(const MatrixXd& m, MatrixXd& vectors, std::array<double, 2>& values) {
    const Eigen::SelfAdjointEigenSolver<MatrixXd> es(m);
    const Eigen::Index n = m.rows();
    vectors.resize(n, 2);
    for (int a = 0; a < 2; ++a) {
        vectors.col(a) = es.eigenvectors().col(n - 1 - a);
        values[std::size_t(a)] = es.eigenvalues()[n - 1 - a];
    }
}

void by_covariance(const Data& d, MatrixXd& axes, std::array<double, 2>& variance) {
    MatrixXd c = MatrixXd::Zero(d.inputs, d.inputs);
    each_block(d, [&](const MatrixXd& b) { c.selfadjointView<Eigen::Lower>().rankUpdate(b.transpose()); });
    top_two(c, axes, variance);
    for (double& v : variance) v /= double(d.rows.size());
}

void by_gram(const Data& d, MatrixXd& axes, std::array<double, 2>& variance) {
    MatrixXd x;
    centred_block(d, 0, int(d.rows.size()), x);
    MatrixXd g = MatrixXd::Zero(x.rows(), x.rows());
    g.selfadjointView<Eigen::Lower>().rankUpdate(x);
    MatrixXd u;
    top_two(g, u, variance);
    // The components are x^T u, of length sqrt(eigenvalue).
    axes = x.transpose() * u;
    for (int a = 0; a < 2; ++a) {
        const double length = axes.col(a).norm();
        if (length > 0.0) axes.col(a) /= length;
        variance[std::size_t(a)] /= double(d.rows.size());
    }
}

// A fixed start for the iteration: entries spread over [-1, 1) by an
// integer hash of their place, the same on every run.
MatrixXd fixed_start(int inputs, int width) {
    MatrixXd q(inputs, width);
    for (int c = 0; c < width; ++c)
        for (int j = 0; j < inputs; ++j) {
            std::uint64_t h = std::uint64_t(j) * 0x9E3779B97F4A7C15ull + std::uint64_t(c + 1) * 0xD1B54A32D192ED03ull;
            h ^= h >> 31;
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            q(j, c) = double(h >> 11) * 0x1p-52 - 1.0;
        }
    return q;
}

// The block's orthonormal basis (thin Householder QR).
MatrixXd orthonormal(const MatrixXd& y) {
    const Eigen::HouseholderQR<MatrixXd> qr(y);
    return qr.householderQ() * MatrixXd::Identity(y.rows(), y.cols());
}

// Subspace iteration on the covariance, which is applied as x^T (x q) / n,
// block by block, and never formed; a Rayleigh-Ritz step on the small block
// after each pass gives the estimates and their residuals.
void by_subspace(const Data& d, MatrixXd& axes, std::array<double, 2>& variance, int& passes, bool& converged) {
    const int width = std::min(SUBSPACE_WIDTH, d.inputs);
    const double n = double(d.rows.size());
    MatrixXd q = orthonormal(fixed_start(d.inputs, width));
    MatrixXd y(d.inputs, width);
    converged = false;
    MatrixXd kept;
    if (n * d.inputs <= KEPT_VALUES) centred_block(d, 0, int(d.rows.size()), kept);
    for (passes = 1; passes <= MOST_PASSES; ++passes) {
        if (kept.size() > 0) {
            y.noalias() = kept.transpose() * (kept * q);
        } else {
            y.setZero();
            each_block(d, [&](const MatrixXd& b) { y.noalias() += b.transpose() * (b * q); });
        }
        y /= n;
        MatrixXd h = q.transpose() * y;
        h = (h + h.transpose()).eval() * 0.5;
        const Eigen::SelfAdjointEigenSolver<MatrixXd> es(h);
        double worst = 0.0;
        axes.resize(d.inputs, 2);
        for (int a = 0; a < 2; ++a) {
            const VectorXd s = es.eigenvectors().col(width - 1 - a);
            const double theta = es.eigenvalues()[width - 1 - a];
            axes.col(a) = q * s;
            variance[std::size_t(a)] = theta;
            worst = std::max(worst, (y * s - theta * axes.col(a)).norm());
        }
        if (worst <= RESIDUAL_TOLERANCE * std::max(variance[0], 0.0)) {
            converged = true;
            break;
        }
        if (passes < MOST_PASSES) q = orthonormal(y);
    }
    passes = std::min(passes, MOST_PASSES);
}

}  // namespace

void sign_rule(std::vector<double>& axis) {
    std::size_t largest = 0;
    for (std::size_t j = 1; j < axis.size(); ++j)
        if (std::fabs(axis[j]) > std::fabs(axis[largest])) largest = j;
    if (!axis.empty() && axis[largest] < 0.0)
        for (double& v : axis) v = -v;
}

PrincipalPlane principal_plane(const float* const* rows, int count, int inputs, PcaMethod method) {
    PrincipalPlane p;
    Data d;
    d.inputs = std::max(inputs, 0);
    for (int r = 0; r < count; ++r) {
        const float* x = rows[r];
        if (std::all_of(x, x + d.inputs, [](float v) { return std::isfinite(v); })) d.rows.push_back(x);
    }
    p.patterns = int(d.rows.size());
    if (p.patterns < 2 || d.inputs < 2) {
        p.why_not = p.patterns < 2 ? "fewer than 2 patterns with every component finite" : "fewer than 2 inputs";
        return p;
    }
    d.mean = VectorXd::Zero(d.inputs);
    double squares = 0.0;
    for (const float* x : d.rows)
        for (int j = 0; j < d.inputs; ++j) {
            d.mean[j] += double(x[j]);
            squares += double(x[j]) * double(x[j]);
        }
    d.mean /= double(p.patterns);
    double total = 0.0;
    each_block(d, [&](const MatrixXd& b) { total += b.squaredNorm(); });
    p.total_variance = total / double(p.patterns);
    if (!(p.total_variance > NO_SPREAD * squares / double(p.patterns)) || !std::isfinite(p.total_variance)) {
        p.why_not = "the patterns do not vary";
        return p;
    }

    if (method == PcaMethod::chosen)
        method = d.inputs <= DIRECT_LIMIT     ? PcaMethod::covariance
                 : p.patterns <= DIRECT_LIMIT ? PcaMethod::gram
                                              : PcaMethod::subspace;
    p.method = method;
    MatrixXd axes;
    if (method == PcaMethod::covariance)
        by_covariance(d, axes, p.variance);
    else if (method == PcaMethod::gram)
        by_gram(d, axes, p.variance);
    else
        by_subspace(d, axes, p.variance, p.passes, p.converged);
    // Rounding can leave a variance of no spread a little below 0.
    for (double& v : p.variance) v = std::max(v, 0.0);
    p.mean.assign(d.mean.data(), d.mean.data() + d.inputs);
    for (int a = 0; a < 2; ++a) {
        std::vector<double>& axis = p.axes[std::size_t(a)];
        axis.assign(axes.col(a).data(), axes.col(a).data() + d.inputs);
        sign_rule(axis);
    }
    p.has_plane = true;
    return p;
}

std::array<double, 2> project(const PrincipalPlane& plane, const float* point) {
    std::array<double, 2> at{};
    const std::size_t inputs = plane.mean.size();
    for (std::size_t j = 0; j < inputs; ++j)
        if (!std::isfinite(point[j])) return {NAN, NAN};
    for (int a = 0; a < 2; ++a) {
        double s = 0.0;
        for (std::size_t j = 0; j < inputs; ++j)
            s += (double(point[j]) - plane.mean[j]) * plane.axes[std::size_t(a)][j];
        at[std::size_t(a)] = s;
    }
    return at;
}
