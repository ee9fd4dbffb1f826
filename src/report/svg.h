#pragma once
// The report's pictures as SVG text: vector pictures that stay sharp at any
// zoom and need nothing but the page to show. Each has a title naming the
// run and a colour scale or axes.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/label_figures.h"
#include "report/learning_curve.h"

// Text made safe for HTML and XML (names come from the run file).
std::string escape_text(const std::string& text);

// A side x side grid of cells coloured by value, row 0 at the top as on the
// screen, with a colour scale. Cells flagged in marked get a cross (a
// corner mark where the cell shows its value) and mark_label explains it;
// small maps show each value in its cell when show_values is set. Every
// cell's hover text gives its node, row, column and value.
struct GridPicture {
    std::string title;
    std::string scale_label;
    int side = 0;
    std::vector<double> values;
    bool show_values = false;     // values are whole numbers and fit in the cells
    std::vector<uint8_t> marked;  // empty or one flag per cell
    std::string mark_label;
};
std::string svg_grid(const GridPicture& g);

// Labels on the map: every node in the colour of its majority label (12
// distinguishable colours, grey for any further label), lighter as its share
// of the node's patterns falls, a node with no labelled pattern blank; a
// legend gives each label and its patterns, and each cell's hover text its
// node, row, column, hits and label counts.
std::string svg_label_map(const LabelFigures& labels, const std::vector<int>& hits, int side, const std::string& title);

// Mean distance to the winner per iteration, with the learning rate of the
// steps and eta0 on a second axis, the radius of the steps in a strip below,
// and the ends of the learning time intervals marked, from the run's start;
// an iteration of fewer than `patterns` presentations (cut short by Esc) is
// drawn open, at the share of it presented, and named.
std::string svg_learning_curve(const LearningCurve& curve, int patterns, const std::string& title);
