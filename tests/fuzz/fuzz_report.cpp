// The report's figures, pictures and tables on any values: the first bytes
// choose the map (side 1..8, 1..5 components, 1..16 patterns) and the curve
// (0..40 points); the rest fills the weights, the patterns and the curve bit
// for bit, so NaN, infinities, subnormals and the ends of the range all
// come. Nothing may crash, hang or put a non-number into a picture.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/network.h"
#include "report/quality.h"
#include "report/report_page.h"
#include "report/report_tables.h"
#include "report/svg.h"
#include "report/svg_component_planes.h"
#include "report/svg_input_space.h"
#include "report/svg_prototypes.h"

namespace {

// The input's bytes in order, zeros once they run out.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    template <class T>
    T value() {
        uint8_t raw[sizeof(T)];
        for (uint8_t& b : raw) b = byte();
        T v;
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
};

// The text with every inline image's base64 data left out: those letters
// spell "nan" or "inf" by chance.
std::string without_image_data(std::string text) {
    const std::string head = "data:image/png;base64,";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
        const size_t from = at + head.size(), to = text.find('"', from);
        text.erase(from, to == std::string::npos ? std::string::npos : to - from);
        at = from;
    }
    return text;
}

// A picture is SVG text: a number printed as "nan" or "inf" would break it.
bool is_clean_picture(const std::string& picture) {
    const std::string svg = without_image_data(picture);
    return svg.find("nan") == std::string::npos && svg.find("inf") == std::string::npos &&
           svg.compare(0, 4, "<svg") == 0 && svg.size() >= 6 && svg.compare(svg.size() - 6, 6, "</svg>") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const int side = 1 + in.byte() % 8, inputs = 1 + in.byte() % 5, patterns = 1 + in.byte() % 16;
    const int points = in.byte() % 41;
    Network net;
    net.Side = int16_t(side);
    net.nOutputNodes = int16_t(side * side);
    net.nInputNodes = int16_t(inputs);
    net.nPatterns = int16_t(patterns);
    allocate_network(net);
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < inputs; ++j) net.Weights[n][j] = in.value<float>();
    for (int p = 0; p < patterns; ++p)
        for (int j = 0; j < inputs; ++j) net.out0[p][j] = in.value<float>();
    std::vector<int16_t> winners(static_cast<size_t>(patterns));
    for (int16_t& w : winners) w = int16_t(in.byte() % net.nOutputNodes);
    for (int n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = uint8_t(in.byte() & 1);

    LearningCurve curve;
    for (int i = 0; i < points; ++i) {
        CurvePoint c;
        c.iteration = int16_t(i);
        c.presented = int16_t(in.byte() % (patterns + 1));
        c.mean_distance = in.value<double>();
        c.eta0 = in.value<float>();
        c.eta = in.value<float>();
        c.radius = in.byte();
        c.t = in.value<int32_t>();
        curve.points.push_back(c);
    }

    const MapQuality q = measure_map(net, winners.data());
    GridPicture grid{"U-matrix", "distance", side, q.umatrix, false, q.dead, "dead"};
    fuzz::check(is_clean_picture(svg_grid(grid)));
    fuzz::check(is_clean_picture(svg_component_planes(net, inputs, "planes")));
    if (inputs >= 2) fuzz::check(is_clean_picture(svg_input_space(net, "input space")));
    if (const PrincipalPlane plane = principal_plane(net.out0, net.nPatterns, net.nInputNodes); plane.has_plane)
        fuzz::check(is_clean_picture(svg_input_projection(net, plane, "projection")));
    fuzz::check(is_clean_picture(svg_learning_curve(curve, patterns, "curve")));
    fuzz::check(is_clean_picture(svg_prototypes(net, q.hits, "prototypes")));

    RunFacts facts;
    facts.number = 1;
    facts.side = side;
    facts.inputs = inputs;
    facts.patterns = patterns;
    facts.iterations = points;
    facts.iterations_done = points;
    facts.ended = "completed";
    facts.eta0 = in.value<float>();
    facts.eta = in.value<float>();
    facts.wall_seconds = in.value<double>();
    facts.input_space = inputs >= 2;
    std::vector<RunEntry> runs;
    runs.push_back(make_run_entry(facts, q, curve, net));
    const std::string page = index_html("fuzz.run", runs);
    fuzz::check(without_image_data(page).find("nan") == std::string::npos);
    summary_tsv(runs);
    curve_tsv(runs[0].curve);
    nodes_tsv(q);
    release_network(net, int16_t(patterns));
    return 0;
}
