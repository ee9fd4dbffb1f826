#pragma once
// One run's part of the report: what the run file, the options and the
// run's end say about it, its figures and learning curve, and its section of
// the page. The page and the tables are both made from these.

#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/learning_curve.h"
#include "report/quality.h"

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
    bool input_space = false;                  // components 0 and 1 hold a point of the input plane
    std::vector<std::string> component_names;  // from the pattern file's header; empty without one
    std::vector<std::string> labels;           // per pattern, "" for none; empty when the file has none
};

struct RunEntry {
    RunFacts facts;
    MapQuality quality;
    LearningCurve curve;
    LabelFigures labels;
    std::string section;  // its part of the page, pictures included
};
