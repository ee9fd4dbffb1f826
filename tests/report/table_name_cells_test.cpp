// Names in the report's tables: a tab, a line feed or a carriage return in a
// label or a component name becomes one space, in every table that shows it,
// and nothing else in the name changes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/quality.h"
#include "report/report_tables.h"

namespace {

TEST(ReportTableNames, EachSeparatorBecomesOneSpace) {
    // Three patterns on a 2 x 2 map, each alone on its node.
    MapQuality q;
    q.side = 2;
    q.nodes = 4;
    q.patterns = 3;
    q.hits = {1, 1, 1, 0};
    q.umatrix.assign(4, 0.5);
    q.dead.assign(4, 0);
    q.winner = {0, 1, 2};
    q.second = {1, 0, 0};
    q.winner_d2.assign(3, 0.25f);
    const std::vector<std::string> labels = {"a\tb", "c\nd", "e\r\nf"};
    const LabelFigures lf = measure_labels(labels, q.winner, q.nodes);
    const std::vector<std::string> names = {"x\ty", "<z>\n"};
    const float w[4][2] = {{0.5f, 1.0f}, {0.25f, 2.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}};
    const float* rows[4] = {w[0], w[1], w[2], w[3]};
    EXPECT_EQ(patterns_tsv(q, labels),
              "pattern\tlabel\twinner\trow\tcolumn\tdistance\tsecond\tneighbours\n"
              "0\ta b\t0\t0\t0\t0.5\t1\t1\n"
              "1\tc d\t1\t0\t1\t0.5\t0\t1\n"
              "2\te  f\t2\t1\t0\t0.5\t0\t1\n");
    EXPECT_EQ(labels_tsv(lf),
              "label\tpatterns\tnodes_won\tpurity\n"
              "a b\t1\t1\t1\n"
              "c d\t1\t1\t1\n"
              "e  f\t1\t1\t1\n");
    EXPECT_EQ(nodes_tsv(q, lf, names, rows),
              "node\trow\tcolumn\thits\tumatrix\tdead\tlabel\tlabel_share\tx y\t<z> \n"
              "0\t0\t0\t1\t0.5\t0\ta b\t1\t0.5\t1\n"
              "1\t0\t1\t1\t0.5\t0\tc d\t1\t0.25\t2\n"
              "2\t1\t0\t1\t0.5\t0\te  f\t1\t0\t-1\n"
              "3\t1\t1\t0\t0.5\t0\tNA\tNA\t1\t0\n");
}

}  // namespace
