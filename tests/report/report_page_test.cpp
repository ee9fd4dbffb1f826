// The report page's text for the cases a figure alone would mislead: a run
// with no pattern, and a program stopped by a later record.
#include "report/report_page.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/quality.h"
#include "report/report_tables.h"

namespace {

struct TestNet : AllocatedNetwork {
    TestNet(int16_t nPatterns, int16_t nInputNodes, int16_t Side)
        : AllocatedNetwork(nPatterns, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
    }
};

RunEntry entry_of(const Network& net, int number) {
    std::vector<int16_t> winners(std::size_t(net.nPatterns > 0 ? net.nPatterns : 0), 0);
    RunFacts f;
    f.number = number;
    f.weights_out = "w" + std::to_string(number);
    f.side = net.Side;
    f.inputs = net.nInputNodes;
    f.patterns = net.nPatterns;
    f.ended = "completed";
    return make_run_entry(std::move(f), measure_map(net, winners.data()), {}, net);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// QE and TE of no pattern are 0, which reads as a perfect map: the page says
// "no patterns" in the run's figures and in the table of runs, and
// summary.tsv has NA, while a run with patterns keeps its numbers.
TEST(ReportPage, ARunOfNoPatternsSaysSo) {
    TestNet none(1, 2, 2);
    none.net.nPatterns = 0;  // a pattern file shorter than its record, as the reader leaves it
    TestNet some(3, 2, 2);
    for (int p = 0; p < 3; ++p)
        for (int n = 0; n < 4; ++n) some.net.Euclidea[p][n] = float(n + 1);
    const std::vector<RunEntry> runs = {entry_of(none.net, 1), entry_of(some.net, 2)};
    // QE, mean squared distance and TE of the section, QE and TE of the table.
    EXPECT_EQ(count_of(runs[0].section, "no patterns"), 3u);
    EXPECT_EQ(count_of(runs[1].section, "no patterns"), 0u);
    EXPECT_EQ(count_of(index_html("r.run", runs), "no patterns"), 3u + 2u);
    const std::string summary = summary_tsv(runs);
    const std::string row1 = summary.substr(summary.find("\n1\t"), summary.find("\n2\t") - summary.find("\n1\t"));
    EXPECT_NE(row1.find("completed\tNA\tNA\tNA\t"), std::string::npos) << row1;
    EXPECT_NE(summary.find("completed\t1\t1\t0\t"), std::string::npos) << summary;
}

// The page names the record that stopped the program and its message, made
// safe for HTML; without a stop it says nothing of one.
TEST(ReportPage, TheRecordThatStoppedTheProgramIsNamed) {
    TestNet some(3, 2, 2);
    const std::vector<RunEntry> runs = {entry_of(some.net, 1)};
    const std::string stopped = index_html("r.run", runs, ProgramStop{2, "can't open file <x>.txt"});
    EXPECT_NE(stopped.find("stopped at record 2 of the run file, with the message: <q>can&#39;t open file "
                           "&lt;x&gt;.txt</q>"),
              std::string::npos);
    EXPECT_EQ(index_html("r.run", runs).find("stopped at record"), std::string::npos);
}

// The topographic error counts out of the patterns, and the fields of the
// record and the settings reach the page made safe for HTML: a file name may
// hold < and &.
TEST(ReportPage, TheRunsFiguresAndFieldsAsItHadThem) {
    TestNet t(2, 2, 3);  // 2 patterns on 9 nodes, both won by node 0
    for (int n = 0; n < 9; ++n) t.net.Euclidea[0][n] = t.net.Euclidea[1][n] = 9.0f;
    t.net.Euclidea[0][0] = t.net.Euclidea[1][0] = 0.0f;
    t.net.Euclidea[0][8] = 1.0f;  // second node 8, far from node 0: a fault
    t.net.Euclidea[1][1] = 1.0f;  // second node 1, a neighbour
    std::vector<int16_t> winners = {0, 0};
    RunFacts f;
    f.number = 1;
    f.weights_out = "w.out";
    f.side = 3;
    f.patterns = 2;
    f.ended = "completed";
    f.record = {{"results", "a<b&c.out"}};
    f.settings = {{"<T2>", "1"}};
    const RunEntry e = make_run_entry(std::move(f), measure_map(t.net, winners.data()), {}, t.net);
    EXPECT_NE(e.section.find("<td class=\"n\">0.5 (1 of 2)</td>"), std::string::npos);
    EXPECT_NE(e.section.find("<td>a&lt;b&amp;c.out</td>"), std::string::npos);
    EXPECT_NE(e.section.find("<th>&lt;T2&gt;</th>"), std::string::npos);
    EXPECT_EQ(e.section.find("a<b"), std::string::npos);
}

// A run cut short: its section and the table of runs give the iterations it
// did out of those asked for, and its final eta0 apart from its last step's.
TEST(ReportPage, TheIterationsDoneAndTheRatesAsTheRunLeftThem) {
    TestNet t(2, 2, 2);
    std::vector<int16_t> winners = {0, 1};
    RunFacts f;
    f.number = 1;
    f.weights_out = "w.out";
    f.side = 2;
    f.patterns = 2;
    f.iterations = 9;
    f.iterations_done = 4;
    f.eta0 = 0.5f;
    f.eta = 0.125f;
    f.ended = "Esc";
    const std::vector<RunEntry> runs = {make_run_entry(std::move(f), measure_map(t.net, winners.data()), {}, t.net)};
    EXPECT_NE(runs[0].section.find("<th>iterations done</th><td class=\"n\">4 of 9</td>"), std::string::npos);
    EXPECT_NE(runs[0].section.find("<td class=\"n\">0.5 / 0.125</td>"), std::string::npos);
    const std::string page = index_html("r.run", runs);
    const std::string table = page.substr(0, page.find("</table>"));
    EXPECT_NE(table.find("<td class=\"n\">4 of 9</td><td>Esc</td>"), std::string::npos) << table;
}

// Each label's share of patterns on a node of their label is out of that
// label's patterns: node 0 wins a, a and b, node 1 the other b.
TEST(ReportPage, EachLabelsAgreementIsOutOfItsOwnPatterns) {
    TestNet t(4, 2, 2);
    std::vector<int16_t> winners = {0, 0, 0, 1};
    RunFacts f;
    f.number = 1;
    f.weights_out = "w.out";
    f.side = 2;
    f.patterns = 4;
    f.ended = "completed";
    f.labels = {"a", "a", "b", "b"};
    const RunEntry e = make_run_entry(std::move(f), measure_map(t.net, winners.data()), {}, t.net);
    EXPECT_NE(e.section.find("<tr><td>a</td><td class=\"n\">2</td><td class=\"n\">1</td><td class=\"n\">1</td></tr>"),
              std::string::npos);
    EXPECT_NE(e.section.find("<tr><td>b</td><td class=\"n\">2</td><td class=\"n\">1</td><td class=\"n\">0.5</td></tr>"),
              std::string::npos);
    EXPECT_NE(e.section.find("<td class=\"n\">0.75 (purity)</td>"), std::string::npos);
}

}  // namespace
