// Pattern files as users have them, through the whole program: the iris data
// as a CSV with a header and as UCI's comma file train exactly as the same
// numbers separated by blanks; a decimal-comma file is refused at its first
// line; and a trained map places new data with a run of 0 iterations.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

// The iris file shipped with the examples, as rows of fields.
std::vector<std::vector<std::string>> iris_rows() {
    std::ifstream in(fs::path(MORVANE_SOURCE_DIR) / "examples" / "iris.csv");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, ',')) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

std::string one_run(const std::string& patterns, int count, const std::string& out) {
    return "1\n" + out + ".results " + patterns + " RAMDOM " + out + ".weights " + std::to_string(count) +
           " 20 4 25 0.5 " + out + ".dead\n";
}

TEST(PatternFiles, IrisAsCsvAndAsUciDataTrainsAsTheBlankSeparatedNumbers) {
    ScratchDir dir;
    const auto rows = iris_rows();
    ASSERT_EQ(rows.size(), 150u);
    std::string plain, uci, csv = "\"sepal length\",sepal width,petal length,petal width,species\r\n";
    for (const auto& r : rows) {
        plain += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + "\n";
        uci += r[0] + "," + r[1] + "," + r[2] + "," + r[3] + ",Iris-" + r[4] + "\n";
        csv += r[0] + ", " + r[1] + ", " + r[2] + ", " + r[3] + ", \"" + r[4] + "\"\r\n";
    }
    uci += "\n";  // UCI's file ends with an empty line
    write_file("iris.txt", plain);
    write_file("iris.data", uci);
    write_file("iris.csv", csv);
    const std::map<std::string, std::string> seed{{"MORVANE_SEED", "5"}};
    std::map<std::string, std::string> weights;
    for (const char* name : {"iris.txt", "iris.data", "iris.csv"}) {
        const std::string base = std::string("w_") + name;
        write_file("r.run", one_run(name, 150, base));
        const Finished f = run_morvane({"r.run"}, "/dev/null", seed);
        ASSERT_EQ(f.status, 0) << name << f.err;
        EXPECT_EQ(f.err, "") << name;  // every pattern read: no short-file notice
        weights[name] = read_file(base + ".weights");
        EXPECT_EQ(read_file(base + ".results"), read_file("w_iris.txt.results")) << name;
    }
    EXPECT_FALSE(weights["iris.txt"].empty());
    EXPECT_EQ(weights["iris.data"], weights["iris.txt"]);
    EXPECT_EQ(weights["iris.csv"], weights["iris.txt"]);
}

TEST(PatternFiles, ADecimalCommaFileIsRefusedAtItsFirstLine) {
    ScratchDir dir;
    write_file("d.csv", "5,1;3,5;1,4;0,2\n4,9;3,0;1,4;0,2\n");
    write_file("r.run", one_run("d.csv", 2, "d"));
    const Finished f = run_morvane({"r.run"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err,
              "0  de  2 patrones leidos \nd.csv: value 2 (line 1) is not a number (1;3); reading stopped there\n");
}

// The winner of each row of data by the README's rule, from the weights as
// written: the nearest node, a tie to the highest node.
std::vector<int> nearest_nodes(const std::vector<std::vector<double>>& data, const std::vector<double>& w, int inputs) {
    std::vector<int> winners;
    const int nodes = int(w.size()) / inputs;
    for (const auto& row : data) {
        double len = 0;
        for (double v : row) len += v * v;
        len = std::sqrt(len);
        int best = 0;
        double best_d = 0;
        for (int n = 0; n < nodes; ++n) {
            double d = 0;
            for (int i = 0; i < inputs; ++i)
                d += (row[i] / len - w[n * inputs + i]) * (row[i] / len - w[n * inputs + i]);
            if (n == 0 || !(d > best_d)) {
                best = n;
                best_d = d;
            }
        }
        winners.push_back(best);
    }
    return winners;
}

TEST(PatternFiles, ARunOfZeroIterationsPlacesNewDataOnATrainedMap) {
    ScratchDir dir;
    fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "examples" / "iris.csv", "iris.csv");
    const std::vector<std::vector<double>> fresh = {{5.0, 3.4, 1.5, 0.2}, {6.7, 3.0, 5.2, 2.3}, {5.9, 2.8, 4.3, 1.3}};
    std::string text = "# three new flowers\nsepal_length,sepal_width,petal_length,petal_width\n";
    for (const auto& r : fresh)
        text += std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                std::to_string(r[3]) + "\n";
    write_file("new.csv", text);
    write_file("r.run",
               "2\nt.results iris.csv RAMDOM t.weights 150 30 4 36 0.5 t.dead\n"
               "p.results new.csv t.weights p.weights 3 0 4 36 0.5 p.dead\n");
    const Finished f = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    // Nothing trained: the weights out are those read, scaled to unit length.
    const auto trained = lines_of(read_file("t.weights")), placed = lines_of(read_file("p.weights"));
    ASSERT_EQ(trained.size(), 144u);
    ASSERT_EQ(placed.size(), 144u);
    std::vector<double> w;
    for (const auto& v : placed) w.push_back(std::stod(v));
    for (size_t n = 0; n < 36; ++n) {
        double len = 0;
        for (size_t i = 0; i < 4; ++i) len += std::stod(trained[n * 4 + i]) * std::stod(trained[n * 4 + i]);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(w[n * 4 + i], std::stod(trained[n * 4 + i]) / std::sqrt(len), 2e-6);
    }
    const auto table = lines_of(read_file("rep/run-2/patterns.tsv"));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], "pattern\twinner\trow\tcolumn\tdistance\tsecond\tneighbours");
    const std::vector<int> want = nearest_nodes(fresh, w, 4);
    for (size_t p = 0; p < fresh.size(); ++p) {
        std::stringstream s(table[p + 1]);
        int pattern = -1, winner = -1, row = -1, column = -1;
        s >> pattern >> winner >> row >> column;
        EXPECT_EQ(pattern, int(p));
        EXPECT_EQ(winner, want[p]) << "pattern " << p;
        EXPECT_EQ(row * 6 + column, winner);
    }
}

}  // namespace
