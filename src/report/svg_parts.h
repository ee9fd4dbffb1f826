#pragma once
// The pieces every report picture is drawn with, shared by the pictures'
// sources so that each looks the same and each rule has one home.

#include <string>
#include <vector>

// printf into out, whatever the length.
void addf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The colour of f in [0, 1] on the report's scale, as "#rrggbb"; outside the
// range (or NaN) takes the nearest end.
std::string colour(double f);

// A figure in four significant digits, or "not finite".
std::string number(double v);

// Opens an SVG picture of the given size with its title, as hover text and
// as a heading.
void open_svg(std::string& out, int width, int height, const std::string& title);

// A vertical colour scale from lo (bottom) to hi (top) at x, y.
void colour_bar(std::string& out, int x, int y, int height, double lo, double hi, const std::string& label);

// Round steps of 1, 2 or 5 times a power of ten between lo and hi.
std::vector<double> ticks(double lo, double hi, int wanted, double min_step = 0.0);

// v in decimal, appended.
void append_int(std::string& out, int v);
