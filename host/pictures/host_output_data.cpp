// The substitute host's output data area of the picture: the "QDR_ODA"
// token, its two objects and the list of hot-spot areas
// (include/host/output_data.h).
//
// Host choices: the list is built anew at every request for it, from the
// link-area store (every area, in order, its text LENGTH bytes of LINK;
// left out at the stage kExtraOnly) and then the extra areas a test or
// svgplay added; nodes live until the next build or until the host goes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_control_blocks.h"
#include "host/output_data.h"
#include "host_link_areas.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

int32_t answer_request(void* object, int64_t class_word, int32_t two, int32_t one, HostRequest* request);
// Under the guard (routine_guard.h), as every routine the module calls is.
const HostRequestRoutine kRoutines[] = {&Guarded<"the output data's request", &answer_request>::call};

struct ExtraArea {
  std::string text;
  int32_t text_length;
  char shape[4];
  std::vector<LinkAreaPoint> points;
  int32_t point_count;
};

struct OutputDataState {
  HostClassRecord token_class{kRoutines, 1};
  HostClassRecord data_class{kRoutines, 2};
  HostObject token{&token_class};
  HostObject data{&data_class};
  HotspotAreaList list{};
  OutputDataStage stage = OutputDataStage::kList;
  std::vector<ExtraArea> extra;
  std::vector<std::string> texts;                    // texts of the store's areas
  std::vector<std::unique_ptr<uint8_t[]>> nodes;     // the list's nodes
  std::vector<std::string> requests;
};

OutputDataState& state(Host& host) { return host.state<OutputDataState>(); }

// A node with its points inline.
HotspotArea* make_node(OutputDataState& s, const char* text, int32_t text_length, const char* shape,
                       const LinkAreaPoint* points, size_t given, int32_t count) {
  const size_t room = sizeof(HotspotArea) + sizeof(LinkAreaPoint) * given;
  s.nodes.push_back(std::make_unique<uint8_t[]>(room));
  std::memset(s.nodes.back().get(), 0, room);
  auto* node = reinterpret_cast<HotspotArea*>(s.nodes.back().get());
  node->text = text;
  node->text_length = text_length;
  std::memcpy(node->shape, shape, 4);
  node->point_count = count;
  if (given > 0) std::memcpy(node + 1, points, sizeof(LinkAreaPoint) * given);
  return node;
}

// Builds the list: the store's areas (unless the stage keeps them to the
// data set), then the extra ones.
void build_list(Host& host, OutputDataState& s) {
  s.nodes.clear();
  s.texts.clear();
  static const std::vector<LinkArea> kNone;
  const std::vector<LinkArea>& areas = s.stage == OutputDataStage::kExtraOnly ? kNone : link_areas(host);
  s.texts.reserve(areas.size());
  std::vector<HotspotArea*> made;
  for (const LinkArea& a : areas) {
    const auto length = static_cast<int32_t>(a.length);
    s.texts.emplace_back(a.link, static_cast<size_t>(length));
    const auto count = static_cast<int32_t>(a.nxy);
    made.push_back(make_node(s, s.texts.back().data(), length, a.shape, a.points, static_cast<size_t>(count), count));
  }
  for (const ExtraArea& e : s.extra)
    made.push_back(make_node(s, e.text.data(), e.text_length, e.shape, e.points.data(), e.points.size(),
                             e.point_count));
  for (size_t i = 0; i + 1 < made.size(); ++i) made[i]->next = made[i + 1];
  s.list.first = made.empty() ? nullptr : made.front();
}

int32_t answer_request(void* object, int64_t class_word, int32_t /*two*/, int32_t /*one*/, HostRequest* request) {
  request->result = 0;
  if (const int32_t refused = Host::refusal("the output data area's request")) return refused;
  Host& host = Host::current();
  OutputDataState& s = state(host);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(request->code));
  s.requests.emplace_back(code);
  keep_recent(s.requests);
  if (object == &s.token && class_word == 1 && request->code == kRequestOutputData) {
    if (s.stage != OutputDataStage::kTokenOnly) request->result = reinterpret_cast<int64_t>(&s.data);
  } else if (object == &s.data && class_word == 2 && request->code == kRequestAreaList) {
    if (s.stage == OutputDataStage::kList || s.stage == OutputDataStage::kExtraOnly) {
      build_list(host, s);
      request->result = reinterpret_cast<int64_t>(&s.list);
    }
  }
  return kOk;
}

}  // namespace

bool install_output_data_area(Host& host, GsublibRecord* gsublib, OutputDataStage stage) {
  if (gsublib == nullptr || gsublib->options == nullptr) return false;
  ControlBlocks& blocks = host.control_blocks();
  GraphicsOptions* options = gsublib->options;
  if (options->delivery_anchor == nullptr) options->delivery_anchor = blocks.default_anchor();
  OutputDataState& s = state(host);
  s.stage = stage;
  if (blocks.find(options->delivery_anchor, kTokenOutputData, nullptr, nullptr) != kOk &&
      blocks.name_record(options->delivery_anchor, kTokenOutputData, &s.token) < 0)
    return false;
  return blocks.set_token_object(options->delivery_anchor, kTokenOutputData, &s.token);
}

void add_output_data_area(Host& host, const std::string& text, int32_t text_length, const std::string& shape,
                          const std::vector<LinkAreaPoint>& points, int32_t point_count) {
  ExtraArea e{text, text_length, {' ', ' ', ' ', ' '}, points, point_count};
  std::memcpy(e.shape, shape.data(), shape.size() < 4 ? shape.size() : 4);
  state(host).extra.push_back(std::move(e));
}

std::vector<std::string>& output_data_requests(Host& host) { return state(host).requests; }

}  // namespace zolhost
