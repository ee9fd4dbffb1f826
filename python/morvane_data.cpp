/*
 * Carries data between Python and the map's network: it reads a pattern file into arrays, places
 * data on trained weights, and writes a quality report for finished results. Arrays are checked
 * and converted first, then copied into a HeldNetwork sized for the call, so normalizing and
 * presenting never alter the caller's arrays. Placing and reporting both take their winners from
 * present_all, on a FastEngine whose kernel comes from the training environment. A report is
 * worked out for every result before its first file is written. Bad arguments and failed writes
 * leave as Python exceptions, notices about a pattern file as warnings.
 */
#include "morvane_data.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <string>
#include <vector>

#include "driver/program_environment.h"
#include "driver/report_session.h"
#include "engine/fast_engine.h"
#include "net/network.h"
#include "net/patterns.h"
#include "net/weights.h"
#include "platform/c_numbers.h"
#include "platform/fatal.h"
#include "platform/output_file.h"
#include "report/quality.h"
#include "report/report_page.h"
#include "report/report_tables.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Raises a Python UserWarning, with the line ends and blanks that close a program notice trimmed
// off. Needs the GIL. Where the caller's warning filter turns warnings into errors, the warn call
// throws here, and the function that gave the notice returns no result.
void warn(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    // Level 1 from compiled code is the Python line that made the call.
    py::module_::import("warnings").attr("warn")(t, py::module_::import("builtins").attr("UserWarning"), 1);
}

// Takes the count as long long so that the range is tested before it is narrowed: 65537 cast
// straight to int16_t would be 1 and pass as a valid count. Zero is refused too, so an empty array
// that gets through matrix stops here.
int16_t checked_count(long long v, const char* what) {
    if (v < 1 || v > MAX_BLOCK_ELEMENTS)
        throw py::value_error(std::string(what) + ": " + std::to_string(v) + " is outside 1.." +
                              std::to_string(MAX_BLOCK_ELEMENTS));
    return int16_t(v);
}

// Gives a row-major float32 array, converting other types and layouts. The callers rely on that
// layout when they copy a whole row with one memcpy from data(i, 0). The finite test runs after
// the conversion, so a double such as 1e300, which becomes infinite as a float, is refused as
// well.
FloatArray matrix(py::handle obj, const char* name) {
    FloatArray a = FloatArray::ensure(obj);
    // ensure clears the Python error of a failed conversion and returns a null array, so the
    // failure has to be raised again here.
    if (!a) throw py::type_error(std::string(name) + ": needs an array of real numbers");
    if (a.ndim() != 2) throw py::value_error(std::string(name) + ": needs 2 dimensions (rows, inputs)");
    // The value counted from 1, as the program counts a file's values.
    for (py::ssize_t k = 0; k < a.size(); ++k)
        if (!std::isfinite(a.data()[k]))
            throw py::value_error(std::string(name) + ": value " + std::to_string(k + 1) + " is not a finite number");
    return a;
}

// Reads into a network of a single node, since only the patterns are wanted, and copies the rows
// out before that network goes away. The notices come after the copy, and a reading that stopped
// early still returns the rows it got.
py::tuple read_patterns(const std::string& path, long long inputs, std::optional<long long> patterns) {
    const int16_t nInput = checked_count(inputs, "inputs");
    // Without a count the network is made as large as a count may be, and the short-file notice
    // below is left out, as nobody asked for a number.
    const int16_t asked = patterns ? checked_count(*patterns, "patterns") : MAX_BLOCK_ELEMENTS;
    PatternText text;
    std::string stop;
    int16_t read = 0;
    py::array_t<float> data;
    {
        HeldNetwork h(asked, nInput, 1);
        {
            // Only C++ objects are touched in this scope, so other Python threads may run during
            // the reading. Creating the array and warning need the GIL back, hence the inner
            // block.
            py::gil_scoped_release unlocked;
            stop = read_pattern_file(h.net, path.c_str(), text);
        }
        read = h.net.p;
        // Sized by the patterns read, not those asked for, so a short file leaves no unfilled rows
        // at the end.
        data = py::array_t<float>({py::ssize_t(read), py::ssize_t(nInput)});
        for (int16_t p = 0; p < read; ++p)
            std::memcpy(data.mutable_data(p, 0), h.net.out0[p], sizeof(float) * size_t(nInput));
    }
    // The program's notices, as the run that asked for `patterns` gives them.
    if (patterns && read < asked) warn(std::to_string(read) + "  de  " + std::to_string(asked) + " patrones leidos");
    if (!stop.empty()) warn(stop);
    py::list labels;
    if (text.has_labels())
        for (const std::string& l : text.labels) labels.append(l);
    py::list names;
    for (const std::string& n : text.names) names.append(n);
    // The label column's name goes last, so names can hold one entry more than there are inputs;
    // result_entry accepts that length.
    if (!text.label_name.empty()) names.append(text.label_name);
    return py::make_tuple(data, text.has_labels() ? py::object(labels) : py::object(py::none()), names);
}

// Copies weights and data into a network, lets present_all find the winners, and reads the
// distances back from the network. The arrays returned are created and filled while the GIL is
// held; only the copying and presenting run without it.
py::tuple project(py::handle weights, py::handle data, std::optional<long long> side, bool normalize,
                  std::optional<int> threads) {
    FloatArray w = matrix(weights, "weights");
    FloatArray x = matrix(data, "data");
    const int16_t nodes = checked_count(w.shape(0), "nodes (rows of weights)");
    const int16_t inputs = checked_count(w.shape(1), "inputs (columns of weights)");
    const int16_t n = checked_count(x.shape(0), "patterns (rows of data)");
    if (x.shape(1) != inputs)
        throw py::value_error("data: patterns of " + std::to_string(x.shape(1)) + " inputs for weights of " +
                              std::to_string(inputs));
    // A side that is not given is the nearest whole root, and the product below rejects counts
    // that are not squares: 10 nodes give 3, and 9 is not 10. A side that is given must match
    // exactly.
    const long long s = side ? *side : std::llround(std::sqrt(double(nodes)));
    if (s < 1 || s * s != nodes)
        throw py::value_error(
            "weights: " + std::to_string(nodes) + " nodes do not make a " +
            (side ? std::to_string(s) + " x " + std::to_string(s) + " map" : std::string("square map")));
    if (threads && *threads < 1) throw py::value_error("threads: " + std::to_string(*threads) + " is below 1");
    const TrainingEnvironment env = read_training_environment();
    std::vector<int16_t> winners(std::size_t(n), 0);
    py::array_t<int64_t> won(n);
    py::array_t<double> distance(n);
    {
        HeldNetwork h(n, inputs, nodes);
        Network& net = h.net;
        // HeldNetwork is told the number of nodes but not the side, so it is set here, before the
        // network is used.
        net.Side = int16_t(s);
        {
            py::gil_scoped_release unlocked;
            for (int16_t i = 0; i < nodes; ++i)
                std::memcpy(net.Weights[i], w.data(i, 0), sizeof(float) * size_t(inputs));
            for (int16_t p = 0; p < n; ++p) {
                std::memcpy(net.out0[p], x.data(p, 0), sizeof(float) * size_t(inputs));
                // Scales the network's copy of the pattern; the weights are left as they were
                // passed.
                if (normalize) normalizepattern(net, p);
            }
            FastEngine engine(env.kernel, threads ? *threads : env.threads);
            present_all(net, engine, winners.data());
        }
        for (int16_t p = 0; p < n; ++p) {
            won.mutable_at(p) = winners[p];
            // Euclidea holds squared distances, so an entry of 0.25 is returned as 0.5.
            distance.mutable_at(p) = std::sqrt(double(net.Euclidea[p][winners[p]]));
        }
    }
    return py::make_tuple(won, distance);
}

// Written whole to a temporary beside its name, as the program's own report
// files are: a failure or an interruption leaves the old file as it was.
void stage_text(OutputFile& out, const std::filesystem::path& path, const std::string& text) {
    if (!open_output(out, path.c_str()))
        throw py::value_error("can't create file " + path.string() + ": " + std::strerror(errno));
    output_write(out, text.data(), text.size());
    std::string failure;
    // The text is now complete but does not yet have its final name. That is left to place_output
    // or place_outputs, so a caller can stage several files before any of them replaces an old
    // one.
    if (!complete_output(out, failure)) throw py::value_error(failure);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    OutputFile out;
    stage_text(out, path, text);
    std::string failure;
    if (!place_output(out, failure)) throw py::value_error(failure);
}

// One trained result and its data as a run's entry of the report, and its
// nodes.tsv (which holds the weights under the header's names).
std::pair<RunEntry, std::string> result_entry(int number, py::handle result, py::handle data,
                                              const std::optional<std::vector<std::string>>& labels,
                                              const std::vector<std::string>& names, bool normalize,
                                              const TrainingEnvironment& env) {
    FloatArray w = matrix(result.attr("weights"), "weights");
    FloatArray x = matrix(data, "data");
    const int16_t nodes = checked_count(w.shape(0), "nodes (rows of weights)");
    const int16_t inputs = checked_count(w.shape(1), "inputs (columns of weights)");
    const int16_t n = checked_count(x.shape(0), "patterns (rows of data)");
    const long long side = result.attr("side").cast<long long>();
    if (x.shape(1) != inputs || side * side != nodes)
        throw py::value_error("result " + std::to_string(number) + ": data of " + std::to_string(x.shape(1)) +
                              " inputs for a " + std::to_string(side) + " x " + std::to_string(side) + " map of " +
                              std::to_string(inputs));
    // write_report passes the same labels for every result, so with labels all the data arrays
    // must have the same number of patterns.
    if (labels && py::ssize_t(labels->size()) != n)
        throw py::value_error("labels: needs " + std::to_string(n) + " labels, one per pattern");
    const py::array_t<bool, py::array::c_style | py::array::forcecast> dead(result.attr("dead"));
    HeldNetwork h(n, inputs, nodes);
    Network& net = h.net;
    net.Side = int16_t(side);
    for (int16_t i = 0; i < nodes; ++i) {
        std::memcpy(net.Weights[i], w.data(i, 0), sizeof(float) * size_t(inputs));
        // A dead array shorter than the map leaves the remaining nodes at 0.
        net.Dead[i] = i < dead.size() && dead.data()[i] ? 1.0f : 0.0f;
    }
    for (int16_t p = 0; p < n; ++p) {
        std::memcpy(net.out0[p], x.data(p, 0), sizeof(float) * size_t(inputs));
        if (normalize) normalizepattern(net, p);
    }
    std::vector<int16_t> winners(std::size_t(n), 0);
    FastEngine engine(env.kernel, env.threads);
    present_all(net, engine, winners.data());
    RunFacts f;
    // The number counts from 1. It names the run's folder and, less one, finds its text in
    // write_report's nodes_texts.
    f.number = number;
    f.weights_out = "result " + std::to_string(number);
    f.side = int(side);
    f.inputs = inputs;
    f.patterns = n;
    f.iterations = f.iterations_done =
        py::hasattr(result, "iterations_done") ? result.attr("iterations_done").cast<int>() : 0;
    f.ended = "completed";
    f.input_space = inputs == 2;
    // With 2 inputs, 3 names are taken as two components and the label column, and the first two
    // are kept. Any other number of names is ignored without an error.
    if (names.size() == std::size_t(inputs) || names.size() == std::size_t(inputs) + 1)
        f.component_names.assign(names.begin(), names.begin() + inputs);
    if (labels) f.labels = *labels;
    RunEntry e = make_run_entry(std::move(f), measure_map(net, winners.data(), engine.threads()), LearningCurve{}, net);
    // Made here because the weights live in this function's network, which is gone once it
    // returns. The names are read through e, as f has been moved from.
    std::string nodes_text = nodes_tsv(e.quality, e.labels, e.facts.component_names, net.Weights);
    return {std::move(e), std::move(nodes_text)};
}

// Works in three stages: pair the results with their data, compute every entry in memory, then
// write each run's folder and last the summary and page that cover them all. Labels, names and
// normalize apply to every result alike.
void write_report(const std::string& folder, py::handle results, py::handle data,
                  std::optional<std::vector<std::string>> labels, std::vector<std::string> names, bool normalize,
                  const std::string& title) {
    // One result and its data, or a list of each.
    std::vector<py::handle> rs, ds;
    // The handles own nothing; the caller's lists keep the items alive during the call. For a list
    // of results the data must be a list or tuple too: a single three-dimensional array is refused
    // even if its first dimension matches.
    if (py::isinstance<py::list>(results) || py::isinstance<py::tuple>(results)) {
        for (py::handle r : results) rs.push_back(r);
        if (!(py::isinstance<py::list>(data) || py::isinstance<py::tuple>(data)) || py::len(data) != rs.size())
            throw py::value_error("data: needs one array per result");
        for (py::handle d : data) ds.push_back(d);
    } else {
        rs.push_back(results);
        ds.push_back(data);
    }
    const TrainingEnvironment env = read_training_environment();
    std::vector<RunEntry> runs;
    std::vector<std::string> nodes_texts;
    // A bad third result throws here, before any folder is made or any file of an earlier report
    // is replaced.
    for (std::size_t k = 0; k < rs.size(); ++k) {
        auto [e, text] = result_entry(int(k) + 1, rs[k], ds[k], labels, names, normalize, env);
        runs.push_back(std::move(e));
        nodes_texts.push_back(std::move(text));
    }
    const std::filesystem::path dir(folder);
    for (const RunEntry& e : runs) {
        const std::filesystem::path sub = dir / run_folder(e.facts.number);
        // Also makes missing parents, the report's folder among them. A folder that already exists
        // is no error, so a report can be written again over an old one.
        std::error_code ec;
        std::filesystem::create_directories(sub, ec);
        if (ec) throw py::value_error("can't create folder " + sub.string() + ": " + ec.message());
        write_text(sub / "curve.tsv", curve_tsv(e.curve));
        write_text(sub / "nodes.tsv", nodes_texts[std::size_t(e.facts.number - 1)]);
        write_text(sub / "patterns.tsv", patterns_tsv(e.quality, e.facts.labels));
        if (e.labels.has_labels()) write_text(sub / "labels.tsv", labels_tsv(e.labels));
    }
    // The table and the page describe the same runs: neither replaces its
    // file unless both are complete, and the table goes first, so a table
    // that cannot take its name leaves the old page too.
    OutputFile table, page;
    stage_text(table, dir / "summary.tsv", summary_tsv(runs));
    stage_text(page, dir / "index.html", index_html(title, runs));
    std::string failure;
    if (!place_outputs({&table, &page}, failure)) throw py::value_error(failure);
}

}  // namespace

// Each function runs under a CNumbersOnThisThread that lasts until it returns or throws. None
// arrives as an empty optional, which differs from 0: patterns=None reads as many as there are,
// while patterns=0 is refused by checked_count.
void add_data_functions(py::module_& m) {
    m.def("write_report", &write_report, py::call_guard<CNumbersOnThisThread>(), "folder"_a, "results"_a, "data"_a,
          "labels"_a = py::none(), "names"_a = std::vector<std::string>(), "normalize"_a = true, "title"_a = "morvane",
          R"(Writes the map quality report's page and tables (index.html,
summary.tsv, run-R/nodes.tsv, patterns.tsv and, with labels, labels.tsv) for
trained results, as MORVANE_REPORT writes them for runs: the report without
a run file.

results: a Result, or a list of them; data: the patterns each was trained on
(an array, or a list of one per result), scaled to unit length unless
normalize is False. labels, names: as read_patterns gives them (one label
per pattern; the header's names title the component planes). The folder is
made if missing. The learning curve is left empty: the report of a run file
draws it from the run's iterations.)");
    m.def("read_patterns", &read_patterns, py::call_guard<CNumbersOnThisThread>(), "path"_a, "inputs"_a,
          "patterns"_a = py::none(),
          R"(Reads a pattern file with the program's own reader: blank-separated or
comma-separated values, an optional header line, a label ending a pattern's
line, comment lines starting with #.

Returns (data, labels, names): data is (patterns, inputs) float32, every
pattern scaled to unit length as the program stores it (pass
normalize=False to Trainer.train and quality to train and judge exactly as
the program does); labels is a list of str, one per pattern ("" for a line
without one), or None when the file has none; names are the header's
fields (empty without a header). patterns: how many to read, as a run
record's nPatterns (None: every one, up to 16383). The program's notices
(a short file when patterns is given, a line that stopped the reading) come
as UserWarning; a file that cannot be read raises ValueError.)");
    m.def("project", &project, py::call_guard<CNumbersOnThisThread>(), "weights"_a, "data"_a, "side"_a = py::none(),
          "normalize"_a = true, "threads"_a = py::none(),
          R"(Places data on a trained map: each row's winner and its distance to it.

weights: (nodes, inputs), as trained (not rescaled). data: (patterns,
inputs), scaled to unit length unless normalize is False. The winner is the
nearest node by the program's own passes, a tie going to the highest node,
so that the result equals the report's patterns.tsv for a run of 0
iterations from the same weights on the same data.
Returns (winners, distances): (patterns,) int64 and float64.)");
}
