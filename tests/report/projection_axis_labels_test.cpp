// Each axis of the principal-plane picture names its own component and that
// component's share of the variance.
#include <gtest/gtest.h>
#include <string>

#include "net/network.h"
#include "report/projection.h"
#include "report/svg_input_space.h"

namespace {

TEST(ProjectionAxes, EachAxisStatesItsOwnShare) {
    // Spread 2 along component 0 and 0.5 along component 1: 80 % and 20 %.
    const float points[4][2] = {{2, 0}, {-2, 0}, {0, 1}, {0, -1}};
    HeldNetwork held(4, 2, 4);
    Network& net = held.net;
    net.Side = 2;
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 2; ++j) net.out0[p][j] = net.Weights[p][j] = points[p][j];
    const PrincipalPlane plane = principal_plane(net.out0, 4, 2);
    ASSERT_TRUE(plane.has_plane);
    const std::string svg = svg_input_projection(net, plane, "plane");
    EXPECT_NE(svg.find(">PC 1, 80.0 % of the variance<"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">PC 2, 20.0 % of the variance<"), std::string::npos) << svg;
}

}  // namespace
