// The component planes: each plane's heading, hover text and colour bar, the
// choice of planes read from its text, and the page's figure of a choice.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/plane_choice.h"
#include "report/svg_component_planes.h"
#include "report/svg_parts.h"

namespace {

struct TestNet : AllocatedNetwork {
    TestNet(int16_t nInputNodes, int16_t Side) : AllocatedNetwork(1, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
    }
};

// Each plane's part of the picture, in drawing order.
std::vector<std::string> planes_of(const std::string& svg) {
    std::vector<std::string> planes;
    for (std::size_t at = svg.find("<g><title>"); at != std::string::npos;) {
        const std::size_t next = svg.find("<g><title>", at + 1);
        planes.push_back(svg.substr(at, (next == std::string::npos ? svg.size() : next) - at));
        at = next;
    }
    return planes;
}

std::string hover_of(const std::string& plane) {
    const std::size_t from = plane.find("<title>") + 7;
    return plane.substr(from, plane.find("</title>") - from);
}

// The words of a plane, in order: heading, then the bar's ends or its range.
std::vector<std::string> words_of(const std::string& plane) {
    std::vector<std::string> words;
    const std::regex text_re("<text[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(plane.begin(), plane.end(), text_re); it != std::sregex_iterator(); ++it)
        words.push_back((*it)[1]);
    return words;
}

std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

// A component that only differs by rounding noise is drawn flat and called
// constant; a real spread keeps its range and its contrast.
TEST(ComponentPlanes, NearConstantComponentIsFlat) {
    TestNet t(2, 2);
    Network& net = t.net;
    const float w[4][2] = {{1.401e-45f, 0.1f}, {1.166e-39f, 0.2f}, {0.0f, 0.3f}, {0.0f, 0.9f}};
    for (int n = 0; n < 4; ++n) net.Weights[n][0] = w[n][0], net.Weights[n][1] = w[n][1];
    const std::string svg = svg_component_planes(net, 2, "planes");
    const std::vector<std::string> planes = planes_of(svg);
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(words_of(planes[0]), (std::vector<std::string>{"component 0", "constant, 0"}));
    EXPECT_EQ(planes[0].find("url(#"), std::string::npos) << "a flat plane has no bar";
    EXPECT_EQ(words_of(planes[1]), (std::vector<std::string>{"component 1", "0.1", "0.9"}));
    EXPECT_EQ(hover_of(planes[1]), "component 1: 0.1 to 0.9");
    // Component 0 in one mid-scale colour, component 1 in its lowest and highest.
    const auto plane = [&](int j) {
        const std::size_t from = svg.find("<g transform", j == 0 ? 0 : svg.find("<g transform") + 1);
        return svg.substr(from, svg.find("</g>", from) - from);
    };
    const auto fills = [](const std::string& g) {
        int n = 0;
        for (std::size_t at = g.find("fill="); at != std::string::npos; at = g.find("fill=", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(fills(plane(0)), 1);
    EXPECT_NE(plane(0).find("fill=\"" + colour(16.5 / 32) + "\""), std::string::npos) << plane(0);
    EXPECT_EQ(fills(plane(1)), 4);  // 0.1, 0.2 and 0.3 a step or more apart, 0.9 at the top
}

// Each plane's bar runs from its own lowest weight to its own highest, in the
// colours the planes are drawn with, lowest on the left; a weight that is not
// finite takes no part in the range.
TEST(ComponentPlanes, EachPlaneHasABarOfItsOwnRange) {
    TestNet t(3, 2);
    Network& net = t.net;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float w[4][3] = {{-0.5f, 0.75f, nan}, {0.25f, 0.125f, 0.5f}, {0.0f, 0.5f, 0.25f}, {0.125f, 0.25f, 2.0f}};
    for (int n = 0; n < 4; ++n)
        for (int j = 0; j < 3; ++j) net.Weights[n][j] = w[n][j];
    PlanesPicture p{"planes", {2, 0, 1}, {}, "planes-7"};
    const std::string svg = svg_component_planes(net, p);
    const std::vector<std::string> planes = planes_of(svg);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(words_of(planes[0]), (std::vector<std::string>{"component 2", "0.25", "2"}));
    EXPECT_EQ(words_of(planes[1]), (std::vector<std::string>{"component 0", "-0.5", "0.25"}));
    EXPECT_EQ(words_of(planes[2]), (std::vector<std::string>{"component 1", "0.125", "0.75"}));
    for (const std::string& plane : planes)
        EXPECT_NE(plane.find("fill=\"url(#planes-7)\""), std::string::npos) << plane;
    // One scale, defined once under the picture's id, whose stops are the
    // colours of the planes, lowest first.
    EXPECT_EQ(matches(svg, "<linearGradient id=\"([^\"]*)\"").size(), 1u);
    EXPECT_NE(svg.find("<linearGradient id=\"planes-7\">"), std::string::npos);
    const std::set<std::string> stops = matches(svg, "stop-color=\"(#[0-9a-f]{6})\"");
    const std::set<std::string> fills = matches(svg, "<path fill=\"(#[0-9a-f]{6})\"");
    ASSERT_GE(fills.size(), 4u);
    for (const std::string& f : fills) EXPECT_EQ(stops.count(f), 1u) << f << " is not on the bar";
    std::smatch first, last;
    const std::string gradient = svg.substr(svg.find("<linearGradient"), svg.find("</linearGradient>"));
    ASSERT_TRUE(std::regex_search(gradient, first, std::regex("offset=\"0\" stop-color=\"(#[0-9a-f]{6})\"")));
    ASSERT_TRUE(std::regex_search(gradient, last, std::regex("offset=\"1\" stop-color=\"(#[0-9a-f]{6})\"")));
    // Component 0's lowest (node 0) and highest (node 1) weights.
    const std::string plane0 = planes[1].substr(planes[1].find("<g transform"));
    EXPECT_NE(plane0.find("<path fill=\"" + std::string(first[1]) + "\" d=\"M0 0h1v1h-1z\"/>"), std::string::npos)
        << plane0;
    EXPECT_NE(plane0.find("<path fill=\"" + std::string(last[1]) + "\" d=\"M1 0h1v1h-1z\"/>"), std::string::npos)
        << plane0;
}

// Headings take the header's names with the component's number; a name too
// long to fit is cut with an ellipsis, never inside a character, and is
// whole in the hover text.
TEST(ComponentPlanes, HeadingsTakeTheNamesCutToFit) {
    TestNet t(5, 2);
    for (int n = 0; n < 4; ++n)
        for (int j = 0; j < 5; ++j) t.net.Weights[n][j] = 0.1f * float(n + j);
    const std::string long_name = "petal_length_in_centimetres_measured";
    const std::string accents =
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    const std::vector<std::string> names = {"sepal_length", long_name, "a<b", accents};
    const std::vector<std::string> planes = planes_of(svg_component_planes(t.net, 5, "planes", names));
    ASSERT_EQ(planes.size(), 5u);
    EXPECT_EQ(words_of(planes[0])[0], "0 sepal_length");
    EXPECT_EQ(words_of(planes[1])[0], "1 petal_length_in_ce&#8230;");
    EXPECT_EQ(hover_of(planes[1]), "component 1, " + long_name + ": 0.1 to 0.4");
    EXPECT_EQ(words_of(planes[2])[0], "2 a&lt;b");
    // 20 two-byte characters after "3 ": 22 in all, cut to 20 and the ellipsis.
    EXPECT_EQ(words_of(planes[3])[0], "3 " + accents.substr(0, 36) + "&#8230;");
    EXPECT_EQ(words_of(planes[4])[0], "component 4") << "a component past the header's names";
}

// The page's figure draws the first 64 planes unless told otherwise, and
// then says how to choose; a choice draws its components among the run's
// inputs and names the ones left out, or says that none is among them.
TEST(ComponentPlanes, TheFigureDrawsTheChoiceAndSaysWhatIsLeftOut) {
    TestNet t(70, 2);
    for (int n = 0; n < 4; ++n)
        for (int j = 0; j < 70; ++j) t.net.Weights[n][j] = 0.01f * float(n * j);
    const auto headings = [](const std::string& figure) {
        std::vector<std::string> h;
        for (const std::string& plane : planes_of(figure)) h.push_back(words_of(plane)[0]);
        return h;
    };
    const std::string first = component_planes_figure(t.net, {}, "planes", {}, "p1");
    const std::vector<std::string> drawn = headings(first);
    ASSERT_EQ(drawn.size(), 64u);
    EXPECT_EQ(drawn.front(), "component 0");
    EXPECT_EQ(drawn.back(), "component 63");
    EXPECT_NE(first.find("Only the first 64 of the 70 components are drawn: set MORVANE_REPORT_PLANES to choose "
                         "others, as 0,5,10-20 (component numbers from 0, ranges inclusive, at most 256 planes)."),
              std::string::npos);

    PlaneChoice choice;
    ASSERT_EQ(read_plane_choice("69,3,68-75", choice), "");
    const std::string some = component_planes_figure(t.net, choice, "planes", {}, "p2");
    EXPECT_EQ(headings(some), (std::vector<std::string>{"component 3", "component 68", "component 69"}));
    EXPECT_NE(some.find("Drawn: the components MORVANE_REPORT_PLANES=69,3,68-75 chooses. Left out: 6 of the 9 "
                        "chosen, from component 70 on, past this run's 70 inputs (0 to 69)."),
              std::string::npos)
        << some.substr(some.find("<figcaption>"));
    EXPECT_EQ(some.find("Only the first"), std::string::npos);

    ASSERT_EQ(read_plane_choice("70-80", choice), "");
    const std::string none = component_planes_figure(t.net, choice, "planes", {}, "p3");
    EXPECT_EQ(none,
              "<p class=\"note\">planes: none of the components MORVANE_REPORT_PLANES=70-80 chooses is among "
              "this run's 70 inputs (0 to 69).</p>");

    // A run of as many inputs as the default draws them all and has nothing to add.
    TestNet all(64, 2);
    const std::string every = component_planes_figure(all.net, {}, "planes", {}, "p4");
    EXPECT_EQ(planes_of(every).size(), 64u);
    EXPECT_EQ(every.find("MORVANE_REPORT_PLANES"), std::string::npos);
}

struct ChoiceCase {
    std::string text;
    std::vector<int> components;  // what it reads to
    std::string problem;          // "" when it reads
};

std::vector<int> span_of(int lo, int hi) {
    std::vector<int> v;
    for (int j = lo; j <= hi; ++j) v.push_back(j);
    return v;
}

TEST(PlaneChoice, NumbersAndRangesOrThePlaceAtFault) {
    const std::string form = "; give component numbers from 0 and ranges such as 10-20, separated by commas";
    const std::string too_many = " planes; at most 256 are drawn, so that the page stays quick to open";
    std::vector<int> overlapping = span_of(0, 127);
    for (int j = 128; j <= 255; ++j) overlapping.push_back(j);
    const ChoiceCase cases[] = {
        {"0", {0}, ""},
        {"0,5,10-12", {0, 5, 10, 11, 12}, ""},
        {"9,6-8,7", {6, 7, 8, 9}, ""},  // in order and each once
        {"3-3", {3}, ""},
        {"007", {7}, ""},
        {"16382", {16382}, ""},
        {"0-255", span_of(0, 255), ""},          // the most one choice may name
        {"100-255,0-127", span_of(0, 255), ""},  // overlaps counted once
        {"0-256", {}, "names 257" + too_many},
        {"0-16382", {}, "names 16383" + too_many},
        {"16383", {}, "at character 1, 16383 goes past the last component a map can have (16382)"},
        {"1,2-99999999999999999999",
         {},
         "at character 3, 2-99999999999999999999 goes past the last component a map can have (16382)"},
        {"5,20-10", {}, "at character 3, the range 20-10 runs backwards"},
        {",1", {}, "at character 1, nothing before the comma" + form},
        {"1,,2", {}, "at character 3, nothing before the comma" + form},
        {"1,", {}, "at character 3, nothing after the comma" + form},
        {"1,x", {}, "at character 3, \"x\" is not a component number" + form},
        {"-3", {}, "at character 1, \"-3\" is not a component number" + form},
        {" 3", {}, "at character 1, \" 3\" is not a component number" + form},
        {"1,5-", {}, "at character 5, the range 5- has no end" + form},
        {"1,5-x,2", {}, "at character 5, the range 5- has no end" + form},
        {"12a,4", {}, "at character 3, \"a\" does not belong in a number or range" + form},
        {"1-2-3", {}, "at character 4, \"-3\" does not belong in a number or range" + form},
        {"3 ", {}, "at character 2, \" \" does not belong in a number or range" + form},
        {"1.5,2", {}, "at character 2, \".5\" does not belong in a number or range" + form},
        {"1;2", {}, "at character 2, \";2\" does not belong in a number or range" + form},
    };
    for (const ChoiceCase& c : cases) {
        PlaneChoice choice{"earlier", {99}};
        EXPECT_EQ(read_plane_choice(c.text, choice), c.problem) << c.text;
        EXPECT_EQ(choice.components, c.components) << c.text;
        EXPECT_EQ(choice.text, c.problem.empty() ? c.text : "") << c.text;
        EXPECT_EQ(choice.is_chosen(), c.problem.empty()) << c.text;
    }
}

// However many planes, rows of eight: each plane, its bar and its numbers lie
// inside the picture, and no two planes share a place.
TEST(ComponentPlanes, EveryPlaneLiesInsideThePicture) {
    TestNet t(20, 4);
    for (int n = 0; n < 16; ++n)
        for (int j = 0; j < 20; ++j) t.net.Weights[n][j] = float((n * 7 + j * 3) % 11) / 10.0f;
    for (const int count : {1, 7, 8, 9, 16, 17, 20}) {
        SCOPED_TRACE(std::to_string(count) + " planes");
        const std::string svg = svg_component_planes(t.net, count, "Component planes", {});
        std::smatch size;
        ASSERT_TRUE(std::regex_search(svg, size, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\"")));
        const int width = std::stoi(size[1]), height = std::stoi(size[2]);
        std::set<std::pair<int, int>> places;
        const std::regex plane_re("translate\\((\\d+) (\\d+)\\) scale\\((\\d+)\\)");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), plane_re); it != std::sregex_iterator(); ++it) {
            const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), cell = std::stoi((*it)[3]);
            EXPECT_LE(x + 4 * cell, width);
            EXPECT_LE(y + 4 * cell, height);
            places.insert({x, y});
        }
        EXPECT_EQ(places.size(), std::size_t(count));
        const std::regex text_re("<text x=\"(\\d+)\" y=\"(\\d+)\"");
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text_re); it != std::sregex_iterator(); ++it)
            EXPECT_LE(std::stoi((*it)[2]), height);
    }
}

}  // namespace
