// The caption of the principal-plane picture gives each component its own
// share of the patterns' variance.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/network.h"
#include "report/quality.h"
#include "report/report_page.h"

namespace {

TEST(PrincipalPlaneCaption, EachComponentHoldsItsOwnShare) {
    // Spread 2 along component 0, 0.5 along component 1, none along 2: of a
    // total variance of 2.5, 80 % and 20 %.
    const float points[4][3] = {{2, 0, 0.5f}, {-2, 0, 0.5f}, {0, 1, 0.5f}, {0, -1, 0.5f}};
    HeldNetwork held(4, 3, 4);
    Network& net = held.net;
    net.Side = 2;
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 3; ++j) net.out0[p][j] = points[p][j];
    for (int n = 0; n < 4; ++n)
        for (int j = 0; j < 3; ++j) net.Weights[n][j] = points[n][j];
    const std::vector<int16_t> winners = {0, 1, 2, 3};
    RunFacts f;
    f.number = 1;
    f.weights_out = "w";
    f.side = 2;
    f.inputs = 3;
    f.patterns = 4;
    const std::string section = make_run_entry(f, measure_map(net, winners.data()), {}, net).section;
    EXPECT_NE(section.find("(PC 1 and PC 2 hold 80.0 % and 20.0 % of their variance)"), std::string::npos) << section;
}

}  // namespace
