#pragma once
// The component planes: one small map per input component, each node in the
// colour of its weight for that component, on the component's own range.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/plane_choice.h"

struct PlanesPicture {
    std::string title;
    std::vector<int> components;     // drawn in this order, each below nInputNodes
    std::vector<std::string> names;  // per component, from the pattern file's header; may be empty
    std::string id;                  // unique on the page: names the colour scale the planes' bars share
};

// Each plane is headed by its component's number and name (cut to fit, the
// whole name in the hover text) and has a colour bar of its range, low to
// high. A component that spreads by rounding noise only is drawn flat and
// called constant.
std::string svg_component_planes(const Network& net, const PlanesPicture& picture);

// The first count components, the bars' scale named "planes".
std::string svg_component_planes(const Network& net, int count, const std::string& title,
                                 const std::vector<std::string>& names = {});

// The page's figure of the planes: those of the choice that are among the
// network's inputs, else the first DEFAULT_COMPONENT_PLANES; the caption says
// which are drawn, which of a choice are left out and how to choose others.
// id must be unique on the page.
std::string component_planes_figure(const Network& net, const PlaneChoice& choice, const std::string& title,
                                    const std::vector<std::string>& names, const std::string& id);
