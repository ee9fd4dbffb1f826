#pragma once
// One run's part of the report and the report of the whole run file: the
// figures and pictures as text (the page, the tables). Writing them to files
// is the caller's.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/learning_curve.h"
#include "report/quality.h"

// At most this many component planes are drawn.
constexpr int MAX_COMPONENT_PLANES = 64;

struct Field {
    std::string name;
    std::string value;
};

// What the run file, the options and the run's end say about a run.
struct RunFacts {
    int number = 0;               // from 1
    std::string weights_out;      // names the run on the page
    std::string files;            // the files it wrote, for the table
    std::vector<Field> record;    // every field of its record
    std::vector<Field> settings;  // the options in force and the schedule at its start
    int side = 0;
    int inputs = 0;
    int patterns = 0;
    int iterations = 0;        // asked for
    int iterations_done = 0;   // whole iterations
    int partial_patterns = 0;  // patterns of an iteration cut short by Esc
    std::string ended;         // "completed", "Esc", "learning rate no longer positive"
    float eta0 = 0.0f;         // at the end
    float eta = 0.0f;          // of the last step
    double wall_seconds = 0.0;
    bool input_space = false;  // components 0 and 1 hold a point of the input plane
};

struct RunEntry {
    RunFacts facts;
    MapQuality quality;
    LearningCurve curve;
    std::string section;  // its part of the page, pictures included
};

// Builds the run's entry, its pictures drawn from the network's final
// weights and patterns.
RunEntry make_run_entry(RunFacts facts, MapQuality quality, LearningCurve curve, const Network& net);

// The page over every run so far.
std::string index_html(const std::string& run_file, const std::vector<RunEntry>& runs);
// summary.tsv, one row per run.
std::string summary_tsv(const std::vector<RunEntry>& runs);
// run-R/curve.tsv and run-R/nodes.tsv.
std::string curve_tsv(const LearningCurve& curve);
std::string nodes_tsv(const MapQuality& quality);
// The shortest decimal text that reads back as v.
std::string float_text(float v);
// The folder of run R inside the report folder: "run-R".
std::string run_folder(int number);
