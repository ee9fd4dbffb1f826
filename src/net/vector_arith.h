#pragma once
// The vector arithmetic of the whole program, and its numeric rule: a
// running sum of products is one std::fmaf per term (the exact value rounded
// once to float), taken in index order; every other expression is evaluated
// in double and rounded to float where the value is stored (each updated
// weight, eta once per step, eta0 at every interval end). The build turns
// contraction off (-ffp-contract=off), so the compiler fuses nothing on its
// own and results do not depend on machine or compiler. The fast passes
// repeat these operations lane by lane, bit for bit.

#include <cmath>

// Sum of w[j] * x[j] over j = 0 .. n-1.
inline float dot(const float* w, const float* x, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) sum = std::fmaf(w[j], x[j], sum);
    return sum;
}

// Sum of (x[j] - w[j])^2 over j = 0 .. n-1; each difference rounded to float.
inline float squared_distance(const float* x, const float* w, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        const float d = x[j] - w[j];
        sum = std::fmaf(d, d, sum);
    }
    return sum;
}

// Divides v by its length. A vector of length 0 (or one too large to square)
// has no direction: dividing would fill it with NaN, so it stays as it is.
inline void scale_to_unit_length(float* v, int n) {
    const float sum = dot(v, v, n);
    if (!(sum > 0.0f) || !std::isfinite(sum)) return;
    const float d = float(std::sqrt(double(sum)));
    for (int j = 0; j < n; ++j) v[j] = float(double(v[j]) / double(d));
}
