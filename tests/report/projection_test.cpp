// The patterns' principal plane against a plain full eigen-decomposition of
// their covariance taken here, and against a data set whose covariance is
// known; the ways for many inputs or many patterns against the direct one;
// the sign rule; and the data sets that have no plane.
#include "report/projection.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct Rows {
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
    void finish() {
        pointers.clear();
        for (const auto& r : data) pointers.push_back(r.data());
    }
    int count() const { return int(data.size()); }
    int inputs() const { return data.empty() ? 0 : int(data[0].size()); }
};

PrincipalPlane plane_of(const Rows& r, PcaMethod method = PcaMethod::chosen) {
    return principal_plane(r.pointers.data(), r.count(), r.inputs(), method);
}

// The reference: the covariance of the rows (as floats read back), every
// eigenpair from Eigen's general (non-symmetric) solver, the two largest
// kept, each axis signed by the rule.
struct Reference {
    std::vector<double> mean;
    std::array<std::vector<double>, 2> axes;
    std::array<double, 2> share{};
};
Reference reference_of(const Rows& r) {
    const int n = r.inputs(), p = r.count();
    Eigen::MatrixXd x(p, n);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < n; ++j) x(i, j) = r.data[std::size_t(i)][std::size_t(j)];
    const Eigen::VectorXd mean = x.colwise().mean();
    const Eigen::MatrixXd centred = x.rowwise() - mean.transpose();
    const Eigen::MatrixXd c = centred.transpose() * centred / double(p);
    const Eigen::EigenSolver<Eigen::MatrixXd> es(c);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) order[std::size_t(j)] = j;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return es.eigenvalues()[a].real() > es.eigenvalues()[b].real(); });
    Reference ref;
    ref.mean.assign(mean.data(), mean.data() + n);
    for (int a = 0; a < 2; ++a) {
        const Eigen::VectorXd v = es.eigenvectors().col(order[std::size_t(a)]).real().normalized();
        ref.axes[std::size_t(a)].assign(v.data(), v.data() + n);
        sign_rule(ref.axes[std::size_t(a)]);
        ref.share[std::size_t(a)] = es.eigenvalues()[order[std::size_t(a)]].real() / c.trace();
    }
    return ref;
}

void expect_near_vectors(const std::vector<double>& got, const std::vector<double>& want, double tolerance,
                         const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], want[j], tolerance) << what << ", entry " << j;
}

// Coordinates of every row against (x - mean) . axis from the reference.
void expect_coordinates(const PrincipalPlane& plane, const Rows& r, const Reference& ref, double tolerance) {
    for (int i = 0; i < r.count(); ++i) {
        const auto at = project(plane, r.pointers[std::size_t(i)]);
        for (int a = 0; a < 2; ++a) {
            double want = 0.0;
            for (int j = 0; j < r.inputs(); ++j)
                want += (double(r.data[std::size_t(i)][std::size_t(j)]) - ref.mean[std::size_t(j)]) *
                        ref.axes[std::size_t(a)][std::size_t(j)];
            EXPECT_NEAR(at[std::size_t(a)], want, tolerance) << "row " << i << ", axis " << a;
        }
    }
}

// An orthonormal basis of R^n: the Householder reflection of a fixed vector.
std::vector<std::vector<double>> fixed_basis(int n) {
    std::vector<double> h(static_cast<std::size_t>(n));
    double hh = 0.0;
    for (int j = 0; j < n; ++j) {
        h[std::size_t(j)] = 1.0 + 0.37 * j - 0.05 * j * j;
        hh += h[std::size_t(j)] * h[std::size_t(j)];
    }
    std::vector<std::vector<double>> q(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            q[std::size_t(k)][std::size_t(j)] = (j == k) - 2.0 * h[std::size_t(j)] * h[std::size_t(k)] / hh;
    return q;
}

// 32 rows m + sum_k s_k (+-1) q_k, the signs from the row number's bits: each
// coefficient has mean 0 and no two are correlated, so the covariance is
// exactly sum_k s_k^2 q_k q_k^T: its axes are q_0 and q_1, their variances
// s_0^2 and s_1^2, and row i lies at s_a (+-1) along axis a.
TEST(PrincipalPlane, AKnownCovarianceAndAFullDecompositionAgree) {
    const int n = 5;
    const double s[n] = {0.3, 0.2, 0.1, 0.05, 0.025};
    const double m[n] = {0.4, 0.3, 0.5, 0.2, 0.6};
    const auto q = fixed_basis(n);
    Rows r;
    auto sign = [](int i, int k) { return (i >> k & 1) ? 1.0 : -1.0; };
    for (int i = 0; i < 32; ++i) {
        std::vector<float> x(n);
        for (int j = 0; j < n; ++j) {
            double v = m[j];
            for (int k = 0; k < n; ++k) v += s[k] * sign(i, k) * q[std::size_t(k)][std::size_t(j)];
            x[std::size_t(j)] = float(v);
        }
        r.data.push_back(x);
    }
    r.finish();
    const PrincipalPlane plane = plane_of(r);
    ASSERT_TRUE(plane.has_plane) << plane.why_not;
    EXPECT_EQ(plane.method, PcaMethod::covariance);
    EXPECT_EQ(plane.patterns, 32);

    double total = 0.0;
    for (const double v : s) total += v * v;
    for (int a = 0; a < 2; ++a) {
        std::vector<double> axis = q[std::size_t(a)];
        sign_rule(axis);
        const double flip = axis[0] == q[std::size_t(a)][0] ? 1.0 : -1.0;
        expect_near_vectors(plane.axes[std::size_t(a)], axis, 1e-5, "known axis " + std::to_string(a));
        EXPECT_NEAR(plane.share(a), s[a] * s[a] / total, 1e-5);
        EXPECT_NEAR(plane.variance[std::size_t(a)], s[a] * s[a], 1e-7);
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(project(plane, r.pointers[std::size_t(i)])[std::size_t(a)], flip * s[a] * sign(i, a), 1e-6)
                << "row " << i;
    }
    EXPECT_NEAR(plane.total_variance, total, 1e-7);

    const Reference ref = reference_of(r);
    for (int a = 0; a < 2; ++a) {
        expect_near_vectors(plane.axes[std::size_t(a)], ref.axes[std::size_t(a)], 1e-10, "axis " + std::to_string(a));
        EXPECT_NEAR(plane.share(a), ref.share[std::size_t(a)], 1e-12);
    }
    expect_near_vectors(plane.mean, ref.mean, 1e-14, "mean");
    expect_coordinates(plane, r, ref, 1e-10);
}

// A few strong directions (variances 1, 1/4, 1/9, ...) over weak noise, in
// float, from a fixed seed.
Rows low_rank(int inputs, int patterns, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    const int strong = 12;
    std::vector<std::vector<double>> dir(strong, std::vector<double>(static_cast<std::size_t>(inputs)));
    for (auto& d : dir)
        for (double& v : d) v = normal(gen) / std::sqrt(double(inputs));
    Rows r;
    for (int i = 0; i < patterns; ++i) {
        std::vector<double> x(std::size_t(inputs), 0.5);
        for (int k = 0; k < strong; ++k) {
            const double c = normal(gen) / (k + 1);
            for (int j = 0; j < inputs; ++j) x[std::size_t(j)] += c * dir[std::size_t(k)][std::size_t(j)];
        }
        std::vector<float> f(static_cast<std::size_t>(inputs));
        for (int j = 0; j < inputs; ++j) f[std::size_t(j)] = float(x[std::size_t(j)] + 0.01 * normal(gen));
        r.data.push_back(f);
    }
    r.finish();
    return r;
}

// Many inputs take the Gram matrix (few patterns) or the block iteration
// (many): both give the direct decomposition's axes, signs included, its
// shares and its coordinates.
TEST(PrincipalPlane, TheWaysForManyInputsAgreeWithTheDirectOne) {
    struct Case {
        int inputs, patterns;
        PcaMethod chosen;
    };
    for (const Case c : {Case{300, 40, PcaMethod::gram}, Case{300, 600, PcaMethod::subspace},
                         Case{257, 257, PcaMethod::subspace}, Case{256, 600, PcaMethod::covariance}}) {
        SCOPED_TRACE(std::to_string(c.inputs) + " inputs, " + std::to_string(c.patterns) + " patterns");
        const Rows r = low_rank(c.inputs, c.patterns, unsigned(c.inputs * 7 + c.patterns));
        const PrincipalPlane taken = plane_of(r);
        ASSERT_TRUE(taken.has_plane) << taken.why_not;
        EXPECT_EQ(taken.method, c.chosen);
        EXPECT_TRUE(taken.converged);
        const PrincipalPlane direct = plane_of(r, PcaMethod::covariance);
        const Reference ref = reference_of(r);
        for (const PrincipalPlane* p : {&taken, &direct})
            for (int a = 0; a < 2; ++a) {
                expect_near_vectors(p->axes[std::size_t(a)], ref.axes[std::size_t(a)], 1e-7,
                                    "axis " + std::to_string(a));
                EXPECT_NEAR(p->share(a) / ref.share[std::size_t(a)], 1.0, 1e-9);
            }
        expect_coordinates(taken, r, ref, 1e-7);
    }
}

// The same data through each way, named: the iteration counts its passes and
// stops well before its last.
TEST(PrincipalPlane, EveryWayCanBeTakenOnAnySize) {
    const Rows r = low_rank(20, 50, 5);
    const PrincipalPlane direct = plane_of(r, PcaMethod::covariance);
    for (const PcaMethod m : {PcaMethod::gram, PcaMethod::subspace}) {
        const PrincipalPlane p = plane_of(r, m);
        ASSERT_TRUE(p.has_plane);
        EXPECT_EQ(p.method, m);
        for (int a = 0; a < 2; ++a)
            expect_near_vectors(p.axes[std::size_t(a)], direct.axes[std::size_t(a)], 1e-7, "axis " + std::to_string(a));
        if (m == PcaMethod::subspace) {
            EXPECT_TRUE(p.converged);
            EXPECT_GT(p.passes, 1);
            EXPECT_LT(p.passes, 100);
        }
    }
}

TEST(PrincipalPlane, TheSignRuleMakesTheLargestEntryPositiveTheFirstOnTies) {
    struct Case {
        std::vector<double> axis, kept;
    };
    const Case cases[] = {
        {{0.6, -0.8}, {-0.6, 0.8}},
        {{-0.6, 0.8}, {-0.6, 0.8}},
        {{0.1, -0.9, 0.3}, {-0.1, 0.9, -0.3}},
        {{-0.5, 0.5, 0.1}, {0.5, -0.5, -0.1}},  // a tie: the first of the two decides
        {{0.5, -0.5, 0.1}, {0.5, -0.5, 0.1}},
        {{0.0, -0.0, -1.0}, {-0.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> a = c.axis, b = c.axis;
        for (double& v : b) v = -v;
        sign_rule(a);
        sign_rule(b);
        EXPECT_EQ(a, c.kept);
        EXPECT_EQ(b, c.kept);
    }
}

// Rows m + a_i u + b_i v and rows m - a_i u + b_i v, with a and b of mean 0
// and uncorrelated (cosine and sine waves over whole periods), have the same
// covariance, u and v its axes, whatever sign a solver gives them: the rule
// gives both data sets the same axes, and the second set's rows lie mirrored
// along the first.
TEST(PrincipalPlane, NegatingTheDataAlongAnAxisKeepsTheAxes) {
    const double u[4] = {0.8, 0.4, -0.4, -0.2}, v[4] = {0.2, -0.4, -0.4, 0.8};
    std::array<Rows, 2> sets;
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < 40; ++i) {
            const double t = 2.0 * M_PI * i / 40.0, a = 0.3 * std::cos(t), b = 0.1 * std::sin(3.0 * t);
            std::vector<float> x(4);
            for (int j = 0; j < 4; ++j) x[std::size_t(j)] = float(0.4 + (set ? -a : a) * u[j] + b * v[j]);
            sets[std::size_t(set)].data.push_back(x);
        }
        sets[std::size_t(set)].finish();
    }
    const PrincipalPlane p = plane_of(sets[0]), q = plane_of(sets[1]);
    ASSERT_TRUE(p.has_plane && q.has_plane);
    for (int a = 0; a < 2; ++a) {
        // Both u and v have their largest entry positive already.
        const double* known = a == 0 ? u : v;
        expect_near_vectors(p.axes[std::size_t(a)], std::vector<double>(known, known + 4), 1e-6,
                            "axis " + std::to_string(a));
        expect_near_vectors(q.axes[std::size_t(a)], p.axes[std::size_t(a)], 1e-6, "axis " + std::to_string(a));
        EXPECT_NEAR(p.share(a), q.share(a), 1e-9);
    }
    for (int i = 0; i < 40; ++i) {
        const auto at_p = project(p, sets[0].pointers[std::size_t(i)]);
        const auto at_q = project(q, sets[1].pointers[std::size_t(i)]);
        EXPECT_NEAR(at_p[0], -at_q[0], 1e-6) << "row " << i;
        EXPECT_NEAR(at_p[1], at_q[1], 1e-6) << "row " << i;
    }
}

// No plane from fewer than 2 usable rows or rows that do not vary; a row
// with a component that is not finite is left out and projects to NaN.
TEST(PrincipalPlane, DataWithoutAPlaneSaysWhy) {
    struct Case {
        const char* what;
        std::vector<std::vector<float>> rows;
        std::string why_not;  // "" for a plane
    };
    const float nan = std::nanf(""), inf = INFINITY;
    const Case cases[] = {
        {"no row", {}, "fewer than 2 patterns with every component finite"},
        {"one row", {{0.6f, 0.8f, 0.0f}}, "fewer than 2 patterns with every component finite"},
        {"one finite row",
         {{0.6f, 0.8f, 0.0f}, {nan, 0.1f, 0.2f}, {0.1f, inf, 0.2f}},
         "fewer than 2 patterns with every component finite"},
        {"the same row thrice",
         {{0.1f, 0.7f, 0.3f}, {0.1f, 0.7f, 0.3f}, {0.1f, 0.7f, 0.3f}},
         "the patterns do not vary"},
        {"two rows and a NaN", {{0.6f, 0.8f, 0.0f}, {0.0f, 0.6f, 0.8f}, {0.1f, 0.2f, nan}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows r;
        r.data = c.rows;
        r.finish();
        const PrincipalPlane p = principal_plane(r.pointers.data(), r.count(), 3);
        EXPECT_EQ(p.has_plane, c.why_not.empty());
        EXPECT_EQ(p.why_not, c.why_not);
        if (!p.has_plane) continue;
        EXPECT_EQ(p.patterns, 2);
        // Two points span a line: it holds all the variance.
        EXPECT_NEAR(p.share(0), 1.0, 1e-12);
        EXPECT_NEAR(p.share(1), 0.0, 1e-12);
        EXPECT_TRUE(std::isnan(project(p, r.pointers[2])[0]));
        const auto a = project(p, r.pointers[0]), b = project(p, r.pointers[1]);
        EXPECT_NEAR(a[0], -b[0], 1e-12);
        EXPECT_NEAR(std::fabs(a[0] - b[0]), std::sqrt(0.36 + 0.04 + 0.64), 1e-6);
    }
}

}  // namespace
