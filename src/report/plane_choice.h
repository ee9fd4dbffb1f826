#pragma once
// Which component planes the report draws: the first few of each run, or the
// components the user names, as "0,5,10-20" (numbers from 0 as the page
// shows them, ranges inclusive).

#include <string>
#include <vector>

// Drawn when the user names none.
constexpr int DEFAULT_COMPONENT_PLANES = 64;
// The most planes one choice may name: a plane of a large map can take tens
// of kB of the page, and the page must stay quick to open.
constexpr int MAX_CHOSEN_PLANES = 256;

struct PlaneChoice {
    std::string text;             // as the user wrote it; empty: no choice
    std::vector<int> components;  // ascending, each once
    bool is_chosen() const { return !components.empty(); }
};

// Reads text into choice. Returns "" when it reads; otherwise what is wrong,
// starting "at character N, " (N from 1) when one place is at fault, and
// leaves choice empty.
std::string read_plane_choice(const std::string& text, PlaneChoice& choice);
