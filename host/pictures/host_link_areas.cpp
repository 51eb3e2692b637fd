// The substitute host's store of link-area observations.
#include "host_link_areas.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>

#include "picture_scope.h"
#include "zolhost.h"

namespace zolhost {

namespace {

struct LinkAreaStore {
  std::vector<LinkArea> areas;
  // The document each observation belongs to from (picture_scope.h), in
  // step with `areas`, and the lowest of them (so that what no document
  // can take is looked for only when there is some: the store is asked at
  // every observation added).
  std::vector<int64_t> owners;
  int64_t lowest_owner = INT64_MAX;
  // The places of the observations by picture name (blank-padded to 8),
  // oldest first; the first `indexed` observations are in it.
  std::map<std::string, std::vector<uint32_t>, std::less<>> by_picture;
  size_t indexed = 0;
};

LinkAreaStore& store(Host& host) { return host.state<LinkAreaStore>(); }

// Copies `text` into a character value of `room` bytes, blank-padded.
void put_padded(char* field, size_t room, const std::string& text) {
  std::memset(field, ' ', room);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

bool make_link_area(const std::string& page, const std::string& shape, const std::string& text,
                    const std::vector<LinkAreaPoint>& points, LinkArea* area, std::string* error) {
  if (shape.empty() || shape.size() > kLinkShapeRoom) {
    *error = "a link area's shape has 1 to 4 bytes";
    return false;
  }
  if (text.size() > kLinkTextRoom) {
    *error = "a link area's text has at most 1024 bytes";
    return false;
  }
  if (points.size() > static_cast<size_t>(kLinkAreaPoints)) {
    *error = "a link area has at most 100 points";
    return false;
  }
  *area = LinkArea{};
  put_padded(area->page, sizeof area->page, page.substr(0, page_key_length(page.data(), page.size())));
  std::string upper = shape;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  put_padded(area->shape, sizeof area->shape, upper);
  put_padded(area->link, sizeof area->link, text);
  area->length = static_cast<double>(text.size());
  area->nxy = static_cast<double>(points.size());
  for (size_t i = 0; i < points.size(); ++i) area->points[i] = points[i];
  return true;
}

int32_t add_link_area(Host& host, const LinkArea& area) {
  if (const int32_t refused = host.program_refusal("add_link_area")) return refused;
  // The owner first: what no document can take any more goes as it is
  // asked (picture_scope.h).
  const int64_t owner = picture_owner(host);
  LinkAreaStore& s = store(host);
  if (s.owners.size() != s.areas.size()) s.lowest_owner = 0;
  s.owners.resize(s.areas.size(), 0);
  s.areas.push_back(area);
  s.owners.push_back(owner);
  if (owner < s.lowest_owner) s.lowest_owner = owner;
  return kOk;
}
const std::vector<LinkArea>& link_areas(Host& host) { return store(host).areas; }
int32_t clear_link_areas(Host& host) {
  if (const int32_t refused = host.program_refusal("clear_link_areas")) return refused;
  LinkAreaStore& s = store(host);
  s.areas.clear();
  s.owners.clear();
  s.lowest_owner = INT64_MAX;
  s.by_picture.clear();
  s.indexed = 0;
  return kOk;
}

bool drop_areas_before(std::vector<LinkArea>& areas, std::vector<int64_t>& owners, int64_t first) {
  size_t kept = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    if (owners[i] < first) continue;
    areas[kept] = areas[i];
    owners[kept] = owners[i];
    ++kept;
  }
  if (kept == areas.size()) return false;
  areas.resize(kept);
  owners.resize(kept);
  if (kept == 0) {
    // A store emptied gives its memory back.
    std::vector<LinkArea>().swap(areas);
    std::vector<int64_t>().swap(owners);
  }
  return true;
}

void drop_link_areas_before(Host& host, int64_t first) {
  LinkAreaStore& s = store(host);
  // (Observations a test put in the store itself belong to no document.)
  if (s.owners.size() == s.areas.size() && s.lowest_owner >= first) return;
  s.owners.resize(s.areas.size(), 0);
  const bool dropped = drop_areas_before(s.areas, s.owners, first);
  s.lowest_owner = INT64_MAX;
  for (const int64_t owner : s.owners)
    if (owner < s.lowest_owner) s.lowest_owner = owner;
  if (!dropped) return;
  // The places changed: the index is built again as areas are looked for.
  s.by_picture.clear();
  s.indexed = 0;
}

int64_t link_area_owner(Host& host, size_t place) {
  const LinkAreaStore& s = store(host);
  return place < s.owners.size() ? s.owners[place] : 0;
}

void link_areas_of_picture(Host& host, std::string_view name, std::vector<uint32_t>* places) {
  LinkAreaStore& s = store(host);
  places->clear();
  // The observations added since the last look are indexed now (the store
  // is a plain list that tests may also fill and change).
  for (; s.indexed < s.areas.size(); ++s.indexed) {
    const LinkArea& area = s.areas[s.indexed];
    const std::string_view key(area.page, sizeof area.page);
    auto it = s.by_picture.find(key);
    if (it == s.by_picture.end()) it = s.by_picture.emplace(std::string(key), std::vector<uint32_t>()).first;
    it->second.push_back(static_cast<uint32_t>(s.indexed));
  }
  name = name.substr(0, page_key_length(name.data(), name.size()));
  // The names that begin with `name` follow each other in the index; the
  // places of several names are merged back into the store's order.
  size_t names = 0;
  for (auto it = s.by_picture.lower_bound(name); it != s.by_picture.end() && it->first.compare(0, name.size(), name) == 0;
       ++it, ++names)
    places->insert(places->end(), it->second.begin(), it->second.end());
  if (names > 1) std::sort(places->begin(), places->end());
}

}  // namespace zolhost
