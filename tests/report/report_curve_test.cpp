// The learning curve's picture and the run's words on the page: what a run
// cut by Esc and a completed run each say, the distance axis over the data,
// and figures that are not finite.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/learning_curve.h"
#include "report/report_page.h"
#include "report/report_tables.h"
#include "report/svg.h"

namespace {

// Each point but the last counts a full iteration of patterns; the last takes last_presented. So
// curve_of({0.5, 0.4, 0.3}, 10, 4) has presented 10, 10 and 4, a run cut in its third iteration,
// while last_presented equal to patterns stands for a completed run.
LearningCurve curve_of(const std::vector<double>& distances, int patterns, int last_presented) {
    LearningCurve c;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        CurvePoint p;
        p.iteration = int16_t(i);
        p.presented = int16_t(i + 1 == distances.size() ? last_presented : patterns);
        p.mean_distance = distances[i];
        p.eta0 = 0.5f;
        p.eta = 0.4f;
        c.points.push_back(p);
    }
    return c;
}

// The labels of the distance axis (blue, right-aligned on its left).
std::vector<double> distance_ticks(const std::string& svg) {
    std::vector<double> v;
    // Has to match the attribute order and colour the picture writes, character for character. If
    // either changes there, no label is found, and the ASSERT_FALSE on an empty list stops the
    // test before front() or back() is called.
    const std::string mark = "text-anchor=\"end\" fill=\"#1f4e8c\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1))
        v.push_back(std::stod(svg.substr(at + mark.size(), svg.find('<', at) - at - mark.size())));
    return v;
}

TEST(LearningCurvePicture, OnlyACutIterationIsNamedAsCutByEsc) {
    EXPECT_EQ(svg_learning_curve(curve_of({0.5, 0.4, 0.3}, 10, 10), 10, "c").find("Esc after"), std::string::npos);
    EXPECT_NE(svg_learning_curve(curve_of({0.5, 0.4, 0.3}, 10, 4), 10, "c").find("Esc after 4 of 10 patterns"),
              std::string::npos);
}

TEST(LearningCurvePicture, TheDistanceAxisEndsAtOrAboveTheData) {
    // The values span several magnitudes, with 0.999 just under the round 1.0, where an axis end
    // rounded down would leave the data outside.
    for (const double top : {0.37, 1.0, 2.3, 7.5e-3, 12345.0, 0.999}) {
        const std::vector<double> ticks = distance_ticks(svg_learning_curve(curve_of({top / 2, top}, 5, 5), 5, "c"));
        ASSERT_FALSE(ticks.empty()) << top;
        EXPECT_EQ(ticks.front(), 0.0) << top;
        EXPECT_GE(ticks.back(), top * (1 - 1e-4)) << top;  // labels have 4 digits
    }
}

TEST(LearningCurvePicture, DistancesThatAreNotFiniteAreLeftOutAndSaid) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const std::string svg = svg_learning_curve(curve_of({0.5, inf, nan, 0.25}, 5, 5), 5, "c");
    EXPECT_NE(svg.find("mean distance not finite in 2 of 4 iterations"), std::string::npos);
    // The searches cover the whole picture, so its title and fixed words must not hold these
    // letters either.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    const std::vector<double> ticks = distance_ticks(svg);
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks.back(), 0.5);
}

TEST(LearningCurvePoint, AnIterationCutByEscIsTheMeanOfThePatternsPresented) {
    AllocatedNetwork run(5, 2, 4);
    const float squared[5] = {1.0f, 4.0f, 9.0f, 16.0f, 25.0f};  // distances 1 .. 5
    for (int p = 0; p < 5; ++p) {
        // Patterns 0 to 4 win nodes 0, 1, 2, 3 and 0. The squares go in the winners' cells, and
        // the mean is over their roots: (1 + 2 + 3 + 4 + 5) / 5 = 3.
        run.net.Ganadoras[p] = float(p % 4);
        run.net.Euclidea[p][p % 4] = squared[p];
    }
    LearningCurve c;
    record_iteration(c, run.net, 5, 0.5f, 1);
    record_iteration(c, run.net, 2, 0.5f, 1);
    // Esc before any pattern still adds a point, and its mean is 0.0 rather than the NaN of 0 / 0.
    record_iteration(c, run.net, 0, 0.5f, 1);
    ASSERT_EQ(c.points.size(), 3u);
    EXPECT_EQ(c.points[0].mean_distance, 3.0);
    EXPECT_EQ(c.points[1].mean_distance, 1.5);  // (1 + 2) / 2, not / 5
    EXPECT_EQ(c.points[1].presented, 2);
    EXPECT_EQ(c.points[2].mean_distance, 0.0);
}

struct SmallRun : AllocatedNetwork {
    SmallRun() : AllocatedNetwork(3, 2, 4) { net.Side = 2; }
};

// A partial above 0 gives a run ended by Esc with 2 iterations done, and 0 one that completed all
// 4. The curve's last point takes the same count as the facts, so the two agree. qe fills both
// error figures.
RunEntry entry(int partial, double qe) {
    SmallRun run;
    RunFacts f;
    f.number = 1;
    f.weights_out = "w.out";
    f.side = 2;
    f.inputs = 2;
    f.patterns = 3;
    f.iterations = 4;
    f.iterations_done = partial > 0 ? 2 : 4;
    f.partial_patterns = partial;
    f.ended = partial > 0 ? "Esc" : "completed";
    MapQuality q;
    q.side = 2;
    q.nodes = 4;
    q.patterns = 3;
    q.quantization_error = qe;
    q.mean_squared_distance = qe;
    q.hits = {1, 1, 1, 0};
    q.umatrix = {0.1, 0.2, 0.3, 0.4};
    q.dead = {0, 0, 0, 1};
    return make_run_entry(f, q, curve_of({0.3, 0.2}, 3, partial > 0 ? partial : 3), run.net);
}

TEST(RunOnThePage, ACompletedRunSaysNothingOfPatternsAfterEsc) {
    const std::string done = entry(0, 0.25).section;
    EXPECT_NE(done.find("<th>ended</th><td>completed</td>"), std::string::npos);
    EXPECT_EQ(done.find(" of 3 patterns"), std::string::npos);
    const std::string cut = entry(2, 0.25).section;
    EXPECT_NE(cut.find("<th>ended</th><td>Esc in iteration 2, after 2 of 3 patterns</td>"), std::string::npos);
}

TEST(RunOnThePage, AFigureThatIsNotFiniteIsSaidSoOnThePageAndInTheTable) {
    std::vector<RunEntry> runs;
    // The infinite qe sits in two figures, hence two Inf cells side by side in the table, where
    // the page writes words instead.
    runs.push_back(entry(0, std::numeric_limits<double>::infinity()));
    const std::string page = index_html("a.run", runs);
    EXPECT_NE(page.find("<td class=\"n\">not finite</td>"), std::string::npos);
    const std::string table = summary_tsv(runs);
    EXPECT_NE(table.find("\tInf\tInf\t"), std::string::npos) << table;
    EXPECT_EQ(float_text(std::nanf("")), "NaN");
    EXPECT_EQ(float_text(-std::numeric_limits<float>::infinity()), "-Inf");
}

}  // namespace
