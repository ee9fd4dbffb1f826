#pragma once
// The map quality report (MORVANE_REPORT=DIR): after each run whose files
// are written, its figures, learning curve and pictures, and the page and
// tables over every run so far. It reads the network state and writes only
// into DIR: the run, its files, the screen and the status are the same with
// it as without it. A report that cannot be written gives one notice and
// stops; training goes on.

#include <chrono>
#include <string>
#include <vector>

#include "driver/training.h"
#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "report/learning_curve.h"
#include "report/plane_choice.h"
#include "report/run_entry.h"

struct Program;

class ReportSession final : public IterationObserver {
public:
    explicit ReportSession(std::string dir, PlaneChoice planes = {})
        : dir_(std::move(dir)), planes_(std::move(planes)) {}

    // The run is about to train (its record read, its network set up).
    void run_starts(const Program& prog);
    void iteration_done(const Network& net, const Settings& s, int16_t presented) override;
    // The run's files are written and its network is still there: presents
    // every pattern once more with the final weights, then writes the report.
    void run_ended(Program& prog, int16_t r, Outcome outcome);
    // A fatal error is ending the program in the record after the last one
    // reported: the page is written once more, naming that record and the
    // message. Never throws, so the error goes on as it came.
    void program_stopped(const std::string& message, int status) noexcept;

    bool failed() const { return failed_; }

private:
    void report_run(Program& prog, int16_t r, Outcome outcome);
    // Frees what the report holds once it has stopped.
    void release();
    // Writes text to DIR/name; false (after the one notice) when it cannot.
    bool write(const std::string& name, const std::string& text);
    // write up to the moment the file would replace its name (place_output's).
    bool stage(const std::string& name, const std::string& text, OutputFile& out);
    void notice(const std::string& what);

    std::string dir_;
    PlaneChoice planes_;  // the component planes to draw
    std::string run_file_;
    const GuardedFiles* guarded_ = nullptr;  // the program's, from the first run
    bool failed_ = false;
    std::vector<RunEntry> runs_;
    LearningCurve curve_;
    std::vector<Field> settings_;
    std::chrono::steady_clock::time_point start_;
};

// Presents every pattern once with the current weights through the engine
// (filling out2 and Euclidea) and puts each winner in winners.
void present_all(Network& net, StepEngine& engine, int16_t* winners);
