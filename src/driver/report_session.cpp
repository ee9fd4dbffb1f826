/*
 * Gathers what a run's training and its final network show and turns it into tables and a page.
 * run_starts opens a learning curve, iteration_done extends it, and run_ended has report_run
 * measure the map, move curve and figures into an entry of runs_, and write that run's tables
 * before the shared summary and page. The first failure sets failed_, after which iteration_done,
 * stage and run_ended return at once. program_stopped builds the page again from the entries kept
 * in runs_.
 */
#include "driver/report_session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "driver/program.h"
#include "driver/run_ending.h"
#include "driver/run_outputs.h"
#include "net/patterns.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "report/quality.h"
#include "report/report_page.h"
#include "report/report_tables.h"

namespace {

// The values come from the record, not the network, so the output count is the one requested: a
// record asking for 10 shows 10 here, while the run trains a layer of 3 by 3.
std::vector<Field> record_fields(const RunRecord& rec) {
    // The names the run file's documentation and messages use.
    return {{FIELD_NAMES[0], rec.szResults},
            {FIELD_NAMES[1], rec.szPattern},
            {FIELD_NAMES[2], rec.szWeights},
            {FIELD_NAMES[3], rec.szWeightsOut},
            {FIELD_NAMES[4], std::to_string(rec.nPatterns)},
            {FIELD_NAMES[5], std::to_string(rec.nIterations)},
            {FIELD_NAMES[6], std::to_string(rec.nInputNodes)},
            {std::string(FIELD_NAMES[7]) + " (asked for)", std::to_string(rec.nOutputNodes)},
            {FIELD_NAMES[8], float_text(rec.eta0)},
            {FIELD_NAMES[9], rec.fich_dead}};
}

}  // namespace

// winners needs room for nPatterns entries. The presentations must lie between begin and finish; a
// count of zero or less leaves winners untouched.
void present_all(Network& net, StepEngine& engine, int16_t* winners) {
    engine.begin(net);
    for (int16_t p = 0; p < net.nPatterns; ++p) winners[p] = engine.present(net, p);
    engine.finish(net);
}

void ReportSession::run_starts(const Program& prog) {
    guarded_ = &prog.guarded;
    const Settings& s = prog.s;
    start_curve(curve_, s.eta0, neighborhood_radius(prog.net, s), s.T1);
    if (failed_) return;
    // A negative count converted to size_t would ask for an enormous reserve, so it becomes 0.
    curve_.points.reserve(prog.net.nIterations > 0 ? std::size_t(prog.net.nIterations) : 0);
    settings_ = {{"T2, report period (-e)", std::to_string(s.T2)},
                 {"T1, learning time interval at the start (-t)", std::to_string(s.T1)},
                 {"T1f, interval increase factor (-T)", std::to_string(s.T1f)},
                 {"NeighborSize (-n)", float_text(s.NeighborSize)},
                 {"etaShrink0 (-a)", float_text(s.etaShrink0)},
                 {"M, control panel period (-M)", std::to_string(prog.net.M)},
                 {"Neighborhood0, radius term of the first interval", std::to_string(s.Neighborhood0)}};
    // report_run reads the clock again once the winners and the quality are worked out, so the
    // wall time covers that work as well as the training.
    start_ = std::chrono::steady_clock::now();
}

void ReportSession::iteration_done(const Network& net, const Settings& s, int16_t presented) {
    if (failed_) return;
    record_iteration(curve_, net, presented, s.eta0, neighborhood_radius(net, s), s.T1);
}

// Setting failed_ is what keeps this to a single notice: stage, iteration_done and run_ended test
// it before doing anything more.
void ReportSession::notice(const std::string& what) {
    failed_ = true;
    say("MORVANE_REPORT: " + what + "; the report stops here\n");
}

bool ReportSession::stage(const std::string& name, const std::string& text, OutputFile& out) {
    if (failed_) return false;
    const std::string path = dir_ + "/" + name;
    std::string which;
    // This test comes before open_output, so a guarded name is refused with nothing created for
    // it. An empty which means the match was the run file; otherwise it names the file matched.
    if (guarded_ && is_guarded(*guarded_, path.c_str(), which)) {
        notice(path + (which.empty() ? std::string(" is the run file") : " is the same file as " + which) +
               ", which the program reads or writes");
        return false;
    }
    if (!open_output(out, path.c_str())) {
        notice("can't create file " + path + ": " + std::strerror(errno));
        return false;
    }
    output_write(out, text.data(), text.size());
    std::string failure;
    // On success the file is complete but does not yet have its final name: the caller places it,
    // alone or together with others.
    if (complete_output(out, failure)) return true;
    notice(failure);
    return false;
}

bool ReportSession::write(const std::string& name, const std::string& text) {
    OutputFile out;
    if (!stage(name, text, out)) return false;
    std::string failure;
    if (place_output(out, failure)) return true;
    notice(failure);
    return false;
}

void ReportSession::run_ended(Program& prog, int16_t r, Outcome outcome) {
    if (failed_) return;
    // The run's files are written: a report short of memory must not end
    // the program.
    try {
        // Only a shortage of memory is caught; another exception would pass through to the caller.
        report_run(prog, r, outcome);
    } catch (const std::bad_alloc&) {
        notice("not enough memory for the report of run " + std::to_string(r + 1));
    }
    // Freed here rather than in notice, because report_run holds a reference into runs_ at the
    // points where it can fail.
    if (failed_) release();
}

void ReportSession::release() {
    // A report that has stopped keeps nothing: the memory is the later runs'.
    std::vector<RunEntry>().swap(runs_);
    // Swapping with an empty temporary gives the storage back, where clear() would keep the
    // capacity.
    std::vector<Field>().swap(settings_);
    curve_ = LearningCurve{};
}

void ReportSession::program_stopped(const std::string& message, int status) noexcept {
    // Without a reported run there is no page to add the line to.
    if (failed_ || runs_.empty()) return;
    try {
        ProgramStop stop;
        // Runs are counted from 1, so with two runs reported the stop falls in record 3.
        stop.stopped_at = int(runs_.size()) + 1;
        stop.message = message;
        // Fatal messages end in a line break meant for the terminal: "a: missing\n" becomes "a:
        // missing". A message with nothing left gives way to the exit status.
        while (!stop.message.empty() && (stop.message.back() == '\n' || stop.message.back() == ' '))
            stop.message.pop_back();
        while (!stop.message.empty() && stop.message.front() == ' ') stop.message.erase(stop.message.begin());
        if (stop.message.empty()) stop.message = "(none; exit status " + std::to_string(status) + ")";
        write("index.html", index_html(run_file_, runs_, stop));
    } catch (...) {
        // The program is ending on its own error; the page stays as it was.
    }
}

void ReportSession::report_run(Program& prog, int16_t r, Outcome outcome) {
    Network& net = prog.net;
    const RunRecord& rec = prog.rec;

    // A count of zero or less gives an empty list, matching the loop in present_all, which then
    // stores nothing.
    std::vector<int16_t> winners(std::size_t(net.nPatterns > 0 ? net.nPatterns : 0));
    present_all(net, prog.fast, winners.data());
    MapQuality quality = measure_map(net, winners.data(), prog.fast.threads());

    RunFacts f;
    f.number = r + 1;
    f.weights_out = rec.szWeightsOut;
    f.files = name_list(written_names(rec));
    f.record = record_fields(rec);
    f.settings = settings_;
    f.side = net.Side;
    f.inputs = net.nInputNodes;
    f.patterns = net.nPatterns;
    f.iterations = net.nIterations;
    f.iterations_done = net.q;
    f.ended = run_ending(outcome, net).report;
    // Writing the files has moved net.p on; the curve kept the count.
    if (outcome == Outcome::Esc) {
        // Esc can come before the first iteration is recorded, so an empty curve counts as 0
        // patterns.
        f.partial_patterns = curve_.points.empty() ? 0 : curve_.points.back().presented;
        cut_by_esc(curve_);
    }
    f.eta0 = prog.s.eta0;
    f.eta = net.eta;
    f.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Synthetic patterns hold their point in components 0 and 1.
    f.input_space = net.nInputNodes == 2 || (net.nInputNodes > 2 && synthetic_patterns(rec.szPattern));
    f.component_names = prog.pattern_text.names;
    if (prog.pattern_text.has_labels()) f.labels = prog.pattern_text.labels;

    run_file_ = prog.runFileName;
    // f, quality and curve_ are moved from here, so the code below reads them through
    // runs_.back(), and curve_ is made fresh before anything else uses it.
    runs_.push_back(make_run_entry(std::move(f), std::move(quality), std::move(curve_), net, planes_));
    curve_ = LearningCurve{};

    const std::string folder = run_folder(r + 1);
    std::error_code ec;
    // The error_code form reports failure without throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(dir_ + "/" + folder, ec);
    if (ec) {
        notice("can't create folder " + dir_ + "/" + folder + ": " + ec.message());
        return;
    }
    const RunEntry& e = runs_.back();
    // The run's own tables come first: if one fails, the summary and page still describe the
    // earlier runs.
    if (!write(folder + "/curve.tsv", curve_tsv(e.curve))) return;
    if (!write(folder + "/nodes.tsv", nodes_tsv(e.quality, e.labels, e.facts.component_names, net.Weights))) return;
    if (!write(folder + "/patterns.tsv", patterns_tsv(e.quality, e.facts.labels))) return;
    if (e.labels.has_labels() && !write(folder + "/labels.tsv", labels_tsv(e.labels))) return;
    // The table and the page describe the same runs: neither replaces its
    // name before both are complete.
    OutputFile table, page;
    if (!stage("summary.tsv", summary_tsv(runs_), table)) return;
    if (!stage("index.html", index_html(run_file_, runs_), page)) return;
    std::string failure;
    if (!place_outputs({&page, &table}, failure)) notice(failure);
}
