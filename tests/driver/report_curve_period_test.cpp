// The learning curve on the page follows the training schedule only: the
// report period (-e) says how often the control panel shows the iteration
// count and changes nothing the map learns.
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

// The learning curve's figure of the page in rep.
std::string curve_figure(const std::string& page) {
    const std::size_t caption = page.find("<figcaption>At the end of each iteration");
    if (caption == std::string::npos) return "";
    const std::size_t figure = page.rfind("<figure>", caption);
    return figure == std::string::npos ? "" : page.substr(figure, caption - figure);
}

// Intervals of 3, 6, 12 and 24 steps over iterations of 7 patterns: the
// second ends inside iteration 1, where the rate line reaches eta0 / 6
// before it rises to the next eta0, whatever the report period (periods
// that equal an interval's length included).
TEST(ReportCurve, TheReportPeriodLeavesTheCurveAsItWas) {
    std::string want;
    for (const char* period : {"-e1", "-e6", "-e12", "-e1000"}) {
        SCOPED_TRACE(period);
        ScratchDir dir;
        write_file("r.run", "1\na.results RAMDOM/S RAMDOM a.weights 7 4 2 9 0.5 a.dead\n");
        const Finished f = run_morvane({period, "-t3", "-T2", "r.run"}, "/dev/null",
                                       {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        ASSERT_EQ(f.status, 0) << f.err;
        const std::string figure = curve_figure(read_file("rep/index.html"));
        ASSERT_NE(figure.find("<svg"), std::string::npos);
        if (want.empty())
            want = figure;
        else
            EXPECT_EQ(figure, want);
    }
}

}  // namespace
