// The substitute host's store of link-area observations.
#include "host_link_areas.h"

#include <cctype>
#include <cstring>

#include "zolhost.h"

namespace zolhost {

namespace {

// Keeps the link areas recorded for a host, in the order they were added, as per-host state
// reached through store(). make_link_area checks the caller's strings and points and turns them
// into a fixed-size record; add_link_area then stores a copy of it, without checking it again.
struct LinkAreaStore {
  std::vector<LinkArea> areas;
};

LinkAreaStore& store(Host& host) { return host.state<LinkAreaStore>(); }

// Copies `text` into a character value of `room` bytes, blank-padded.
void put_padded(char* field, size_t room, const std::string& text) {
  // Blanks go in first so that they remain behind a shorter text; the copy is not bounded by room,
  // so callers check the length beforehand.
  std::memset(field, ' ', room);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

bool make_link_area(const std::string& page, const std::string& shape, const std::string& text,
                    const std::vector<LinkAreaPoint>& points, LinkArea* area, std::string* error) {
  // An empty page name passes and becomes all blanks, while an empty shape is refused. Every check
  // comes before *area is touched, so a failure leaves it unchanged.
  if (page.size() > kLinkPageNameRoom) {
    *error = "a page name of a link area has at most 8 characters";
    return false;
  }
  if (shape.empty() || shape.size() > kLinkShapeRoom) {
    *error = "a link area's shape has 1 to 4 characters";
    return false;
  }
  if (text.size() > kLinkTextRoom) {
    *error = "a link area's text has at most 1024 characters";
    return false;
  }
  if (points.size() > static_cast<size_t>(kLinkAreaPoints)) {
    *error = "a link area has at most 100 points";
    return false;
  }
  *area = LinkArea{};
  put_padded(area->page, sizeof area->page, page);
  std::string upper = shape;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  put_padded(area->shape, sizeof area->shape, upper);
  put_padded(area->link, sizeof area->link, text);
  // The length before padding, since the blanks in the field hide where the text ends: "abc" gives
  // 3.0.
  area->length = static_cast<double>(text.size());
  area->nxy = static_cast<double>(points.size());
  for (size_t i = 0; i < points.size(); ++i) area->points[i] = points[i];
  return true;
}

void add_link_area(Host& host, const LinkArea& area) { store(host).areas.push_back(area); }
const std::vector<LinkArea>& link_areas(Host& host) { return store(host).areas; }
void clear_link_areas(Host& host) { store(host).areas.clear(); }

}  // namespace zolhost
