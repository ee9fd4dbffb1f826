// patterns.tsv's second-nearest node: node 0 is a node like any other, and
// only a map with no second node writes NA.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report/quality.h"
#include "report/report_tables.h"
#include "support/tab_cells.h"

namespace {

MapQuality map_of(int side, const std::vector<int16_t>& winners, const std::vector<int16_t>& seconds) {
    MapQuality q;
    q.side = side;
    q.nodes = side * side;
    q.patterns = int(winners.size());
    q.hits.assign(std::size_t(q.nodes), 0);
    for (const int16_t w : winners) ++q.hits[std::size_t(w)];
    q.umatrix.assign(std::size_t(q.nodes), 0.0);
    q.dead.assign(std::size_t(q.nodes), 0);
    q.winner = winners;
    q.second = seconds;
    q.winner_d2.assign(winners.size(), 1.0f);
    return q;
}

// The second and neighbours cells of pattern p's row.
std::vector<std::string> second_cells(const std::string& table, int p) {
    std::size_t at = 0;
    for (int line = 0; line <= p; ++line) at = table.find('\n', at) + 1;
    const std::vector<std::string> cells = tab_cells(table.substr(at, table.find('\n', at) - at));
    return {cells[5], cells[6]};
}

TEST(PatternsTable, TheSecondNodeIsNamedWhateverItsNumber) {
    struct Case {
        int side;
        int16_t winner, second;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {3, 1, 0, {"0", "1"}},     // node 0, beside the winner
        {3, 8, 0, {"0", "0"}},     // node 0, across the map
        {3, 0, 4, {"4", "1"}},     // diagonal
        {1, 0, -1, {"NA", "NA"}},  // a 1 x 1 map has no second node
    };
    for (const Case& c : cases) {
        const std::string table = patterns_tsv(map_of(c.side, {c.winner}, {c.second}), {});
        EXPECT_EQ(second_cells(table, 0), c.cells)
            << c.side << " x " << c.side << ", winner " << c.winner << ", second " << c.second << "\n"
            << table;
    }
}

}  // namespace
