// The table of runs at the top of the page: each column holds its own
// figure, where two of them could be taken for each other.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/quality.h"
#include "report/report_page.h"

namespace {

// A 2 x 2 map whose patterns all win node 0 (three nodes win none) and
// whose node 2 alone was never updated.
TEST(RunTable, DeadNodesAreNotTheNodesThatWinNothing) {
    AllocatedNetwork a(3, 2, 4);
    Network& net = a.net;
    net.Side = 2;
    for (int n = 0; n < 4; ++n) net.Dead[n] = n == 2 ? 1.0f : 0.0f;
    for (int p = 0; p < 3; ++p)
        for (int n = 0; n < 4; ++n) net.Euclidea[p][n] = float(n + 1);
    const std::vector<int16_t> winners(3, 0);
    RunFacts f;
    f.number = 1;
    f.side = 2;
    f.inputs = 2;
    f.patterns = 3;
    f.ended = "completed";
    const MapQuality q = measure_map(net, winners.data());
    ASSERT_EQ(q.unhit_nodes, 3);
    ASSERT_EQ(q.dead_nodes, 1);
    const std::string page = index_html("r.run", {make_run_entry(std::move(f), q, {}, net)});
    const std::size_t row = page.find("<tr><td><a href=\"#run-1\">");
    ASSERT_NE(row, std::string::npos);
    const std::string cells = page.substr(row, page.find("</tr>", row) - row);
    const std::string last = "<td class=\"n\">";
    EXPECT_EQ(cells.substr(cells.rfind(last) + last.size()), "1</td>") << cells;
}

}  // namespace
