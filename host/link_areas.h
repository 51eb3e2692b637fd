// The substitute host's link areas: the observations of the link-area data
// set of the picture being drawn, kept as plain records in the order they
// were added (svgplay's `link` and `tooltip` calls, tests). The host's
// data-set routines serve them to the module one observation at a time
// (include/host/link_areas.h describes the variables).
#pragma once

#include <string>
#include <vector>

#include "host/link_areas.h"

namespace zolhost {

class Host;

// One observation: the values of the data set's variables, character values
// blank-padded to their widths.
struct LinkArea {
  char page[kLinkPageNameRoom];   // "PLOTR"
  char shape[kLinkShapeRoom];     // "SHAPE"
  double length;                  // "LENGTH": characters of `link` in use
  char link[kLinkTextRoom];       // "LINK"
  double nxy;                     // "NXY"
  LinkAreaPoint points[kLinkAreaPoints];  // "X1".."X100", "Y1".."Y100"; unused pairs 0
};

// An observation made from its parts. False, with `error` saying which part
// does not fit, when the page name is longer than 8 characters, the shape
// longer than 4 or empty, the text longer than 1024 characters, or there
// are more than 100 points. The shape is stored in upper case.
bool make_link_area(const std::string& page, const std::string& shape, const std::string& text,
                    const std::vector<LinkAreaPoint>& points, LinkArea* area, std::string* error);

// The host's observations, oldest first.
void add_link_area(Host& host, const LinkArea& area);
const std::vector<LinkArea>& link_areas(Host& host);
void clear_link_areas(Host& host);

}  // namespace zolhost
