// The hot spots of the page that ends: its description's tooltip and its
// link areas.
#include <climits>
#include <cstring>

#include "binding/graphics_blocks.h"
#include "document/lifecycle.h"
#include "document/link_area_reader.h"
#include "interactive/hot_spots.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kRectangle[4] = {'R', 'E', 'C', 'T'};

// A host count or length as an integer of 0 .. most (truncated toward zero;
// a value that is not a number counts as 0).
int32_t held(double value, int32_t most) {
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(most)) return most;
  return static_cast<int32_t>(value);
}
int32_t held(int32_t value, int32_t most) { return value < 0 ? 0 : value > most ? most : value; }

void take_lines(SvgWriter* W, int32_t lines) {
  if (lines > W->interactive.tooltip_lines) W->interactive.tooltip_lines = lines;
}

// The page description's tooltip over the whole page.
void description_tooltip(SvgWriter* W) {
  if (W->page.description_len <= 0) return;
  const LinkAreaPoint corners[2] = {{0.0, 0.0},
                                    {static_cast<double>(W->settings.width), static_cast<double>(W->settings.height)}};
  const int32_t length = held(W->page.description_len, static_cast<int32_t>(sizeof W->page.description));
  take_lines(W, svg_tooltips(W, W->page.description, length, kRectangle, corners, 2, 1));
  W->interactive.page_tooltips = 1;
}

// One observation of the link-area data set: a hot spot when the picture
// it belongs to begins with the page's key (its name cut to 8 bytes, never
// inside a character).
void page_area(SvgWriter* W, LinkAreaRecord* record) {
  const auto name_length = static_cast<size_t>(held(W->page.name_len, static_cast<int32_t>(sizeof W->page.name)));
  const auto compared = static_cast<int32_t>(page_key_length(W->page.name, name_length));
  if (compared > 0 && (record->name == nullptr || std::memcmp(record->name, W->page.name, compared) != 0)) return;
  const int32_t length = record->link != nullptr ? held(record->length, static_cast<int32_t>(kLinkTextRoom)) : 0;
  take_lines(W, svg_tooltips(W, record->link, length, record->shape, record->points, held(record->nxy, kLinkAreaPoints),
                             0));
  W->interactive.area_tooltips = 1;
  record->length = 0.0;
}

// One area of the output data area; its points are copied into a buffer of
// 100 points first.
void output_area(SvgWriter* W, const HotspotArea* area) {
  LinkAreaPoint points[kLinkAreaPoints];
  const int32_t count = held(area->point_count, kLinkAreaPoints);
  if (count > 0) std::memcpy(points, area->points(), sizeof(LinkAreaPoint) * static_cast<size_t>(count));
  // svg_tooltips reads no more of the text than its room holds.
  const int32_t length = area->text != nullptr ? held(area->text_length, INT32_MAX) : 0;
  take_lines(W, svg_tooltips(W, area->text, length, area->shape, points, count, 0));
  W->interactive.area_tooltips = 1;
}

}  // namespace

int32_t page_hot_spots(const DeviceRecord* device, SvgWriter* W, bool end_of_document) {
  GsublibRecord* gsublib = document_gsublib(device);
  if (!flag_on(W->interactive.tooltips)) return 0;
  description_tooltip(W);
  if (gsublib == nullptr) return 0;
  if (end_of_document) {
    if (const HotspotAreaList* list = output_data_areas(gsublib)) {
      for (const HotspotArea* area = list->first; area != nullptr; area = area->next) output_area(W, area);
      return 0;
    }
  }
  if (gsublib->picture == nullptr) return 0;
  LinkAreaRecord* record = link_area_record(gsublib->picture);
  if (record->data_set == nullptr) return 0;
  return link_area_pass(W, record, page_area);
}

int32_t document_hot_spots(const DeviceRecord* device, SvgWriter* W) {
  if (!flag_on(W->interactive.tooltips)) return 0;
  GsublibRecord* gsublib = document_gsublib(device);
  if (gsublib == nullptr) return 0;
  if (const HotspotAreaList* list = output_data_areas(gsublib)) {
    for (const HotspotArea* area = list->first; area != nullptr; area = area->next) output_area(W, area);
  }
  return 0;
}

}  // namespace zolpdsvg
