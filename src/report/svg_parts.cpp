// The pieces every report picture is drawn with: formatted text, the colour
// scale, the frame and title, a colour bar and axis ticks.
#include "report/svg_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "report/svg.h"

namespace {

// A perceptual scale from dark blue through green to yellow (viridis
// anchors), so that light means high and the order reads in grey too.
struct Rgb {
    int r, g, b;
};
constexpr Rgb SCALE[] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},  {49, 104, 142}, {38, 130, 142},
                         {31, 158, 137}, {53, 183, 121}, {110, 206, 88}, {181, 222, 43}, {253, 231, 37}};
constexpr int SCALE_N = sizeof SCALE / sizeof SCALE[0];

}  // namespace

void addf(std::string& out, const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (std::size_t(n) < sizeof buf) {
        out.append(buf, std::size_t(n));
        return;
    }
    std::string big(std::size_t(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    big.resize(std::size_t(n));
    out += big;
}

std::string colour(double f) {
    if (!(f >= 0.0)) f = 0.0;
    if (f > 1.0) f = 1.0;
    const double x = f * (SCALE_N - 1);
    const int i = std::min(int(x), SCALE_N - 2);
    const double u = x - i;
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(std::lround(SCALE[i].r + u * (SCALE[i + 1].r - SCALE[i].r))),
                  int(std::lround(SCALE[i].g + u * (SCALE[i + 1].g - SCALE[i].g))),
                  int(std::lround(SCALE[i].b + u * (SCALE[i + 1].b - SCALE[i].b))));
    return buf;
}

std::string number(double v) {
    if (!std::isfinite(v)) return "not finite";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

void open_svg(std::string& out, int width, int height, const std::string& title) {
    addf(out,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">",
         width, height, width, height);
    out += "<title>" + escape_text(title) + "</title>";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
    out += "<text x=\"8\" y=\"18\" class=\"t\">" + escape_text(title) + "</text>";
}

void colour_bar(std::string& out, int x, int y, int height, double lo, double hi, const std::string& label) {
    const int steps = 32;
    for (int i = 0; i < steps; ++i) {
        const double f = 1.0 - (i + 0.5) / steps;
        addf(out, "<rect x=\"%d\" y=\"%.2f\" width=\"14\" height=\"%.2f\" fill=\"%s\"/>", x,
             y + i * double(height) / steps, double(height) / steps + 0.3, colour(f).c_str());
    }
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"14\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", x, y, height);
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s</text>", x + 18, y + 9, escape_text(number(hi)).c_str());
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s</text>", x + 18, y + height, escape_text(number(lo)).c_str());
    addf(out, "<text class=\"s\" transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">%s</text>", x + 78,
         y + height / 2, escape_text(label).c_str());
}

std::vector<double> ticks(double lo, double hi, int wanted, double min_step) {
    std::vector<double> t;
    // A range beyond the doubles (or none) gets its one end as the tick: the
    // step below would be infinite or NaN and give no tick at all.
    const double raw = (hi - lo) / wanted;
    if (!(hi > lo) || !std::isfinite(raw) || !(raw > 0.0)) {
        t.push_back(std::isfinite(lo) ? lo : 0.0);
        return t;
    }
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    const double step = std::max(min_step, (norm < 1.5 ? 1.0 : norm < 3.5 ? 2.0 : norm < 7.5 ? 5.0 : 10.0) * mag);
    // A step below the spacing of the doubles near lo would never move v.
    for (double v = std::ceil(lo / step - 1e-9) * step;
         v <= hi + step * 1e-9 && std::isfinite(v) && t.size() <= std::size_t(wanted) * 4; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    if (t.empty()) t.push_back(lo);
    // An axis from 0 ends on a tick at or above the data.
    if (lo == 0.0 && !t.empty() && t.back() < hi - step * 1e-9 && std::isfinite(t.back() + step))
        t.push_back(t.back() + step);
    return t;
}

void append_int(std::string& out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
