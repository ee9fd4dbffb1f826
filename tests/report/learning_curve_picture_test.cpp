// The learning curve's picture: points where the steps put them, from the
// run's start.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "report/learning_curve.h"
#include "report/svg.h"

namespace {

// The plot's frame in the picture: 520 wide from x 56, 220 high from y 34.
constexpr double LEFT = 56, WIDTH = 520, TOP = 34, HEIGHT = 220;

CurvePoint point(int16_t iteration, int16_t presented, float eta0, float eta, int radius, int32_t t, int32_t interval) {
    CurvePoint c;
    c.iteration = iteration;
    c.presented = presented;
    c.mean_distance = 0.1;
    c.eta0 = eta0;
    c.eta = eta;
    c.radius = radius;
    c.t = t;
    c.interval = interval;
    return c;
}

std::string xy(double x, double y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f,%.1f", x, y);
    return buf;
}

// A first interval of 100 steps ends inside iteration 0 of 150 patterns: the
// rate starts at its eta0 of 0.5 at the run's start, falls to 0.5 / 100 by
// the interval's last step and rises to the next eta0 there.
TEST(LearningCurvePicture, TheFirstIntervalShowsWhenItEndsInIterationZero) {
    LearningCurve curve;
    start_curve(curve, 0.5f, 6, 100);
    curve.points.push_back(point(0, 150, 0.1f, 0.09f, 1, 50, 500));
    const std::string svg = svg_learning_curve(curve, 150, "curve");
    auto Y = [](double eta) { return TOP + HEIGHT - eta / 0.5 * HEIGHT; };
    const double end = LEFT + 100.0 / 150.0 * WIDTH;
    EXPECT_NE(svg.find("points=\"" + xy(LEFT, Y(0.5)) + " "), std::string::npos) << svg;
    EXPECT_NE(svg.find(xy(end, Y(0.005)) + " " + xy(end, Y(0.1)) + " " + xy(LEFT + WIDTH, Y(0.09f))), std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">0.5</text>"), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray=\"4 3\""), std::string::npos);
}

// Esc after 21 of 150 patterns of iteration 3 puts the last point at 3.14
// iterations, not at 4.
TEST(LearningCurvePicture, AnEscRunEndsAtItsShareOfAnIteration) {
    LearningCurve curve;
    start_curve(curve, 0.3f, 3, 1000);
    for (int16_t i = 0; i < 3; ++i)
        curve.points.push_back(
            point(i, 150, 0.3f, 0.3f * (1.0f - (150.0f * (i + 1) - 1) / 1000.0f), 3, 150 * (i + 1), 1000));
    curve.points.push_back(point(3, 21, 0.3f, 0.3f * (1.0f - 470.0f / 1000.0f), 3, 471, 1000));
    const std::string svg = svg_learning_curve(curve, 150, "curve");
    // The cut iteration's distance is the highest, at the top of the plot.
    char want[80];
    std::snprintf(want, sizeof want, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\"",
                  LEFT + (3.0 + 21.0 / 150.0) / 4.0 * WIDTH, TOP);
    EXPECT_NE(svg.find(want), std::string::npos) << svg;
    EXPECT_NE(svg.find("Esc after 21 of 150 patterns"), std::string::npos);
    // No interval ended: no end is marked.
    EXPECT_EQ(svg.find("stroke-dasharray=\"4 3\""), std::string::npos);
}

}  // namespace
