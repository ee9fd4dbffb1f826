#pragma once
// The report page (index.html) as text: each run's section with its
// pictures, and the page over every run. Writing it to a file is the caller's.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/plane_choice.h"
#include "report/run_entry.h"

// Builds the run's entry, its pictures drawn from the network's final
// weights and patterns, the component planes those of planes.
RunEntry make_run_entry(RunFacts facts, MapQuality quality, LearningCurve curve, const Network& net,
                        const PlaneChoice& planes = {});

// The page over every run so far. A program that a later record stopped
// names it in stopped_at (the record's number, 0 for none) and gives the
// message it ended with.
struct ProgramStop {
    int stopped_at = 0;
    std::string message;
};
std::string index_html(const std::string& run_file, const std::vector<RunEntry>& runs, const ProgramStop& stop = {});
// The folder of run R inside the report folder, "run-R", where the page
// links to its tables.
std::string run_folder(int number);
