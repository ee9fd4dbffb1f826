// The report's tables cell by cell: where a node sits on the map, names and
// labels that hold the table's own separators, what is NA, and the partial
// iteration of a run in summary.tsv.
#include "report/report_tables.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/quality.h"
#include "support/tab_cells.h"

namespace {

std::vector<std::vector<std::string>> cells_of(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        rows.push_back(tab_cells(line));
    }
    return rows;
}

// A 3 x 3 map; pattern p wins node winners[p], its second node seconds[p].
MapQuality map_of(const std::vector<int16_t>& winners, const std::vector<int16_t>& seconds) {
    MapQuality q;
    q.side = 3;
    q.nodes = 9;
    q.patterns = int(winners.size());
    q.hits.assign(9, 0);
    for (const int16_t w : winners) ++q.hits[w];
    q.umatrix.assign(9, 0.5);
    q.dead.assign(9, 0);
    q.winner = winners;
    q.second = seconds;
    q.winner_d2.assign(winners.size(), 0.25f);
    return q;
}

// Row by row over the map: node n is in row n / side and column n % side,
// in nodes.tsv as in patterns.tsv.
TEST(ReportTables, ANodeIsInItsRowAndColumn) {
    const MapQuality q = map_of({5, 7, 0}, {4, 8, 3});
    const auto nodes = cells_of(nodes_tsv(q));
    ASSERT_EQ(nodes.size(), 10u);
    ASSERT_EQ(nodes[0][1], "row");
    ASSERT_EQ(nodes[0][2], "column");
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(nodes[n + 1][1], std::to_string(n / 3)) << "node " << n;
        EXPECT_EQ(nodes[n + 1][2], std::to_string(n % 3)) << "node " << n;
    }
    const auto patterns = cells_of(patterns_tsv(q, {}));
    ASSERT_EQ(patterns.size(), 4u);
    ASSERT_EQ(patterns[0][2], "row");
    EXPECT_EQ(patterns[1][1], "5");
    EXPECT_EQ(patterns[1][2], "1");
    EXPECT_EQ(patterns[1][3], "2");
    EXPECT_EQ(patterns[2][2], "2");
    EXPECT_EQ(patterns[2][3], "1");
    EXPECT_EQ(patterns[1][4], "0.5");  // the distance, not its square
}

// A label or a component name may hold a tab or a line end (a quoted field
// of a comma-separated file): every row keeps the header's count of cells.
TEST(ReportTables, SeparatorsInNamesKeepTheTableShape) {
    const std::vector<std::string> labels = {"a\tb", "c\nd", "e\rf"};
    const MapQuality q = map_of({5, 7, 0}, {4, 8, 3});
    const LabelFigures lf = measure_labels(labels, q.winner, q.nodes);
    const std::vector<std::string> names = {"x\ty", "z\n"};
    float w[9][2] = {};
    const float* rows[9];
    for (int n = 0; n < 9; ++n) rows[n] = w[n];
    for (const std::string& table : {nodes_tsv(q, lf, names, rows), patterns_tsv(q, labels), labels_tsv(lf)}) {
        const auto cells = cells_of(table);
        ASSERT_FALSE(cells.empty());
        for (std::size_t r = 1; r < cells.size(); ++r)
            EXPECT_EQ(cells[r].size(), cells[0].size()) << "row " << r << " of\n" << table;
    }
    EXPECT_EQ(cells_of(patterns_tsv(q, labels))[1][1], "a b");
}

// A pattern without a label, and a node that wins no labelled pattern, are
// NA; a node's label share is over every pattern it wins.
TEST(ReportTables, WhatHasNoLabelIsNA) {
    const std::vector<std::string> labels = {"a", "", "b"};
    const MapQuality q = map_of({5, 5, 0}, {4, 8, 3});
    const LabelFigures lf = measure_labels(labels, q.winner, q.nodes);
    const auto patterns = cells_of(patterns_tsv(q, labels));
    ASSERT_EQ(patterns[0][1], "label");
    EXPECT_EQ(patterns[1][1], "a");
    EXPECT_EQ(patterns[2][1], "NA");
    EXPECT_EQ(patterns[3][1], "b");
    const auto nodes = cells_of(nodes_tsv(q, lf));
    ASSERT_EQ(nodes[0][6], "label");
    ASSERT_EQ(nodes[0][7], "label_share");
    EXPECT_EQ(nodes[1 + 5][6], "a");
    EXPECT_EQ(nodes[1 + 5][7], "0.5");
    EXPECT_EQ(nodes[1 + 1][6], "NA");
    EXPECT_EQ(nodes[1 + 1][7], "NA");
}

// summary.tsv: a run that was not cut short has no partial iteration; one
// cut by Esc gives the patterns of its last iteration.
TEST(ReportTables, OnlyARunCutByEscHasPartialPatterns) {
    std::vector<RunEntry> runs(2);
    for (int r = 0; r < 2; ++r) {
        RunFacts& f = runs[std::size_t(r)].facts;
        f.number = r + 1;
        f.side = 3;
        f.patterns = 3;
        f.iterations = 10;
        runs[std::size_t(r)].quality = map_of({5, 7, 0}, {4, 8, 3});
    }
    runs[0].facts.ended = "completed";
    runs[0].facts.iterations_done = 10;
    runs[1].facts.ended = "Esc";
    runs[1].facts.iterations_done = 4;
    runs[1].facts.partial_patterns = 2;
    const auto rows = cells_of(summary_tsv(runs));
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0][9], "partial_patterns");
    EXPECT_EQ(rows[1][9], "0");
    EXPECT_EQ(rows[2][9], "2");
}

}  // namespace
