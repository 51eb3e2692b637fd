// The substitute host's data-set routines, serving the link-area store as
// the link-area data set of the picture (include/host/data_sets.h).
//
// Host choices:
// - One data set for the host's picture, and one for each device with a
//   picture of its own (device_pictures.cpp), reading that device's store,
//   or with a view of the host's picture (picture_scope.h), reading the
//   host's store less the areas given for documents before its own.
//   Every pass reads the store from its first observation (xoreopn and
//   xopnt rewind), or, for the host's data set with LinkAreaPasses::
//   kPictureAreas, the observations of the picture being drawn, chosen when
//   the pass begins. A read past the last observation answers kEndOfFile.
// - Variables are numbered from 1 in the order PLOTR, SHAPE, LENGTH, LINK,
//   NXY, X1, Y1, ..., X100, Y100; an unknown name answers kDataSetRequest
//   and the index 0, which no variable has.
// - A character value is moved blank-padded to its buffer's length (cut to
//   it when the buffer is shorter); a number needs 8 bytes. A binding whose
//   kind or room does not fit its variable is refused.
// - Readers are host memory, one a data set, kept as long as it: it serves
//   every document that reads that data set (xvgeti hands it again, and
//   each binding made again replaces the variable's earlier one). The
//   documents that read a data set bind the same variables to the same
//   picture's record, so a binding one of them could not finish leaves the
//   others' reads as they were. A reader of its own for each data set
//   keeps a document's values in its own picture's record when documents
//   of several devices are open at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "host/control_blocks.h"
#include "host/data_sets.h"
#include "host/pictures.h"
#include "host_link_areas.h"
#include "picture_scope.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

struct DataSetBox;

namespace {

constexpr int32_t kVariableList = 7;
constexpr int32_t kNamedVariables = 5;
constexpr int32_t kVariables = kNamedVariables + 2 * kLinkAreaPoints;

int32_t read_observation(DataSetAccessBlock* block);
int32_t direct_move(ValueGetter* getter);
// Under the guard (routine_guard.h), as every routine the module calls is.
const DataSetOperations kOperations = {&Guarded<"the data set's read", &read_observation>::call};
constexpr ValueGetterRoutine kDirectMove = &Guarded<"the data set's value move", &direct_move>::call;

struct Binding {
  int32_t variable;
  void* buffer;
  int32_t room;
};

struct ReaderBox {
  ValueReader head{};  // what the module sees; first
  ValueGetter getter{};
  ValueSource source{};
  DataSetBox* data_set = nullptr;
  std::vector<Binding> bindings;
};

}  // namespace

struct DataSetBox {
  DataSetObject head{};  // what the module sees; first
  Host* host = nullptr;
  PictureRecord* picture = nullptr;  // whose areas a pass reads (kPictureAreas)
  // The store a device's data set reads (all of it); null: the host's.
  const std::vector<LinkArea>* store = nullptr;
  // A view of the host's store: the areas given for documents numbered
  // below it are passed over (0: none).
  int64_t first = 0;
  size_t next = 0;       // the pass's next observation
  bool chosen = false;   // the pass reads `places`, not the whole store
  std::vector<uint32_t> places;  // the places in the store of the pass's observations
  std::unique_ptr<ReaderBox> reader;  // made by the first xvgeti, handed to every later one
  char link_room[kLinkTextRoom]{};
  char name_room[kLinkPageNameRoom]{};
};

namespace {

struct DataSetState {
  DataSetBox data_set;  // the host's picture's
  std::vector<std::unique_ptr<DataSetBox>> device_data_sets;
  std::vector<std::string> calls;
  std::map<std::string, int32_t> failures;
  bool check_every_read = false;
  bool direct_moves = false;
  LinkAreaPasses passes = LinkAreaPasses::kWholeStore;
};

DataSetState& state(Host& host) { return host.state<DataSetState>(); }
DataSetState& current() { return state(Host::current()); }

// The data set's routines serve the thread the host serves (zolhost.h).
#define REFUSE_ON_OTHER_THREADS(routine) \
  if (const int32_t refused = Host::refusal(routine)) return refused

// The row of kDataSetRoutines that names `routine`: a routine the list
// does not name takes no failure (it does not compile).
consteval size_t listed(std::string_view routine) {
  for (size_t row = 0; row < std::size(kDataSetRoutines); ++row)
    if (kDataSetRoutines[row].name == routine) return row;
  throw "a data-set routine kDataSetRoutines does not name";
}

// The injected answer for this call of the routine of `row`, or 0.
int32_t take_failure(size_t row) {
  auto& failures = current().failures;
  auto it = failures.find(kDataSetRoutines[row].name);
  if (it == failures.end()) return 0;
  const int32_t status = it->second;
  failures.erase(it);
  return status;
}

void note(const std::string& line) {
  DataSetState& s = current();
  s.calls.push_back(line);
  keep_recent(s.calls);
}

// The name of variable `index` (1-based), or empty.
std::string variable_name(int32_t index) {
  static const char* const kNamed[kNamedVariables] = {"PLOTR", "SHAPE", "LENGTH", "LINK", "NXY"};
  if (index < 1 || index > kVariables) return {};
  if (index <= kNamedVariables) return kNamed[index - 1];
  const int32_t k = index - kNamedVariables - 1;
  return std::string(k % 2 == 0 ? "X" : "Y") + std::to_string(k / 2 + 1);
}

// The index of a variable's name (the inverse of variable_name), or 0.
int32_t variable_index(const std::string& name) {
  for (int32_t i = 1; i <= kNamedVariables; ++i)
    if (variable_name(i) == name) return i;
  // "X1".."X100" and "Y1".."Y100": a letter and a number without a leading 0.
  if (name.size() < 2 || name.size() > 4 || (name[0] != 'X' && name[0] != 'Y') || name[1] == '0') return 0;
  int32_t n = 0;
  for (size_t k = 1; k < name.size(); ++k) {
    if (name[k] < '0' || name[k] > '9') return 0;
    n = n * 10 + (name[k] - '0');
  }
  if (n > (kVariables - kNamedVariables) / 2) return 0;
  return kNamedVariables + 2 * (n - 1) + (name[0] == 'X' ? 1 : 2);
}

bool is_text(int32_t variable) { return variable == 1 || variable == 2 || variable == 4; }
size_t text_width(int32_t variable) {
  return variable == 1 ? kLinkPageNameRoom : variable == 2 ? kLinkShapeRoom : kLinkTextRoom;
}

// Copies one variable of an observation into its bound buffer.
void move_value(const LinkArea& area, const Binding& b) {
  if (is_text(b.variable)) {
    const char* text = b.variable == 1 ? area.page : b.variable == 2 ? area.shape : area.link;
    const size_t width = text_width(b.variable);
    const size_t room = static_cast<size_t>(b.room);
    std::memcpy(b.buffer, text, room < width ? room : width);
    if (room > width) std::memset(static_cast<char*>(b.buffer) + width, ' ', room - width);
    return;
  }
  double value = 0.0;
  if (b.variable == 3) {
    value = area.length;
  } else if (b.variable == 5) {
    value = area.nxy;
  } else {
    const int32_t k = b.variable - kNamedVariables - 1;
    value = k % 2 == 0 ? area.points[k / 2].x : area.points[k / 2].y;
  }
  std::memcpy(b.buffer, &value, sizeof value);
}

// Moves the data set's current observation into every bound buffer.
void move_values(ReaderBox* reader) {
  const auto* area = static_cast<const LinkArea*>(reader->data_set->head.current_observation);
  if (area == nullptr) return;
  for (const Binding& b : reader->bindings) move_value(*area, b);
}

// The data set of the host (its own or a device picture's) that `matches`,
// else null.
template <typename Match>
DataSetBox* find_data_set(Match matches) {
  DataSetState& s = current();
  if (matches(s.data_set)) return &s.data_set;
  for (const auto& box : s.device_data_sets)
    if (matches(*box)) return box.get();
  return nullptr;
}

ReaderBox* reader_of(void* reader) {
  DataSetBox* ds = find_data_set([&](const DataSetBox& box) { return box.reader && &box.reader->head == reader; });
  return ds != nullptr ? ds->reader.get() : nullptr;
}

DataSetBox* data_set_of(void* data_set) {
  return find_data_set([&](const DataSetBox& box) { return &box.head == data_set; });
}

// The observations a data set reads.
const std::vector<LinkArea>& store_of(const DataSetBox* ds) {
  return ds->store != nullptr ? *ds->store : link_areas(*ds->host);
}

// The value in the first buffer bound to "LENGTH" by the data set's
// reader, for the call log.
std::string bound_length(const DataSetBox* ds) {
  const ReaderBox* r = ds != nullptr ? ds->reader.get() : nullptr;
  if (r == nullptr) return "-";
  for (const Binding& b : r->bindings)
    if (b.variable == 3) {
      double value = 0.0;
      std::memcpy(&value, b.buffer, sizeof value);
      char text[32];
      std::snprintf(text, sizeof text, "%g", value);
      return text;
    }
  return "-";
}

// Begins a pass: from the first observation, of the whole store or of
// the picture being drawn.
void start_pass(DataSetBox* ds) {
  ds->next = 0;
  ds->head.current_observation = nullptr;
  ds->chosen = false;
  if (ds->store != nullptr || current().passes != LinkAreaPasses::kPictureAreas || ds->picture == nullptr) return;
  // The name the module compares: the name record's (cut to 8 bytes, as
  // page_key_length cuts it), else "PLOTR" when the picture has no member
  // name either.
  const PictureRecord* picture = ds->picture;
  std::string_view name;
  if (picture->name != nullptr && picture->name->has_name != 0) {
    const auto length = static_cast<size_t>(std::clamp<int>(picture->name->length, 0, static_cast<int>(kPictureNameRoom)));
    name = std::string_view(picture->name->text, page_key_length(picture->name->text, length));
  } else if (picture->member == nullptr) {
    name = "PLOTR";
  } else {
    return;  // named by its member name: the whole store
  }
  link_areas_of_picture(*ds->host, name, &ds->places);
  ds->chosen = true;
}

int32_t read_observation(DataSetAccessBlock* block) {
  REFUSE_ON_OTHER_THREADS("the data set's read");
  DataSetBox* ds = data_set_of(block->data_set);
  note("read " + bound_length(ds));
  if (ds == nullptr || block->operation != kReadObservation) return kDataSetRequest;
  const std::vector<LinkArea>& areas = store_of(ds);
  for (;;) {
    size_t place = ds->next;
    if (ds->chosen) {
      if (ds->next >= ds->places.size()) return kEndOfFile;
      place = ds->places[ds->next];
    }
    if (place >= areas.size()) return kEndOfFile;
    ++ds->next;
    if (ds->first > 0 && link_area_owner(*ds->host, place) < ds->first) continue;
    block->observation = const_cast<LinkArea*>(&areas[place]);
    return kOk;
  }
}

int32_t direct_move(ValueGetter* getter) {
  REFUSE_ON_OTHER_THREADS("the data set's move");
  DataSetBox* ds = find_data_set([&](const DataSetBox& box) { return box.reader && &box.reader->getter == getter; });
  if (ds == nullptr) return kDataSetRequest;
  ReaderBox* r = ds->reader.get();
  note("move direct");
  if (r->head.routine == reinterpret_cast<void*>(kDirectMove)) move_values(r);
  return kOk;
}

}  // namespace

namespace svc {

int32_t xoreopn(void* data_set, int32_t mode) {
  char line[40];
  std::snprintf(line, sizeof line, "xoreopn 0x%X", static_cast<uint32_t>(mode));
  note(line);
  if (const int32_t status = take_failure(listed("xoreopn"))) return status;
  DataSetBox* ds = data_set_of(data_set);
  if (ds == nullptr || mode != kReopenForReading) return kDataSetRequest;
  start_pass(ds);
  return kOk;
}

int32_t xopnt(void* request, void*, void*, void*, void* reader) {
  auto* block = static_cast<DataSetAccessBlock*>(request);
  note("xopnt " + std::to_string(block != nullptr ? block->operation : -1) + " " +
       std::to_string(block != nullptr ? block->flags : -1));
  if (const int32_t status = take_failure(listed("xopnt"))) return status;
  DataSetBox* ds = block != nullptr ? data_set_of(block->data_set) : nullptr;
  if (ds == nullptr || reader_of(reader) == nullptr || block->operation != kStartPass ||
      block->flags != kStartPassFlags)
    return kDataSetRequest;
  start_pass(ds);
  return kOk;
}

int32_t xofprc(void* request, int32_t status, int32_t /*one*/) {
  note("xofprc " + std::to_string(status));
  if (const int32_t failure = take_failure(listed("xofprc"))) return failure;
  auto* block = static_cast<DataSetAccessBlock*>(request);
  DataSetBox* ds = block != nullptr ? data_set_of(block->data_set) : nullptr;
  if (ds == nullptr) return kDataSetRequest;
  if (status != 0) return status;
  ds->head.observation_count += 1;
  ds->head.current_observation = block->observation;
  return kOk;
}

int32_t xyvget(void* reader, int32_t /*zero*/) {
  note("move");
  if (const int32_t status = take_failure(listed("xyvget"))) return status;
  ReaderBox* r = reader_of(reader);
  if (r == nullptr) return kDataSetRequest;
  move_values(r);
  return kOk;
}

int32_t xvallvr(void* data_set, int32_t* variables) {
  note("xvallvr");
  if (const int32_t status = take_failure(listed("xvallvr"))) return status;
  if (data_set_of(data_set) == nullptr || variables == nullptr) return kDataSetRequest;
  *variables = kVariableList;
  return kOk;
}

int32_t xvsele(void* data_set) {
  note("xvsele");
  if (const int32_t status = take_failure(listed("xvsele"))) return status;
  return data_set_of(data_set) != nullptr ? kOk : kDataSetRequest;
}

int32_t xvgeti(void* data_set, int32_t variables, void** reader) {
  note("xvgeti");
  if (const int32_t status = take_failure(listed("xvgeti"))) return status;
  DataSetBox* ds = data_set_of(data_set);
  if (ds == nullptr || variables != kVariableList || reader == nullptr) return kDataSetRequest;
  DataSetState& s = current();
  // One reader serves every document that reads the data set: each binds
  // the same variables to the same picture's link-area record, so a reader
  // made anew for each would only repeat the last (and hold memory a
  // document at a time). It is handed again with the bindings it has, each
  // made again in place: a document whose binding fails half way (its read
  // is refused) takes nothing from another's, which reads on through it.
  if (!ds->reader) {
    ds->reader = std::make_unique<ReaderBox>();
    ReaderBox& made = *ds->reader;
    made.head.getter = &made.getter;
    made.getter.routine = kDirectMove;
    made.head.source = &made.source;
    made.source.direct = reinterpret_cast<void*>(kDirectMove);
  }
  ReaderBox& r = *ds->reader;
  r.data_set = ds;
  r.head.flags = s.direct_moves ? kDirectMoves : 0;
  *reader = &r.head;
  return kOk;
}

int32_t xvfind(void* data_set, const char* name, int32_t length, int32_t* index, int32_t /*zero*/) {
  const std::string n = name != nullptr && length > 0 ? std::string(name, static_cast<size_t>(length)) : "";
  note("xvfind " + n);
  if (index != nullptr) *index = 0;
  if (const int32_t status = take_failure(listed("xvfind"))) return status;
  if (data_set_of(data_set) == nullptr || index == nullptr) return kDataSetRequest;
  *index = variable_index(n);
  return *index != 0 ? kOk : kDataSetRequest;
}

int32_t xvgetd(void* reader, int32_t index, int32_t /*zero*/, void* buffer, int32_t buffer_length, int32_t kind,
               int32_t /*a*/, int32_t /*b*/) {
  note("xvgetd " + variable_name(index) + " " + std::to_string(buffer_length) + " " + std::to_string(kind));
  if (const int32_t status = take_failure(listed("xvgetd"))) return status;
  ReaderBox* r = reader_of(reader);
  if (r == nullptr || variable_name(index).empty() || buffer == nullptr) return kDataSetRequest;
  const bool text = is_text(index);
  if (text ? kind != kValueCharacters || buffer_length <= 0 : kind != kValueNumber || buffer_length != 8)
    return kDataSetRequest;
  const Binding made{index, buffer, buffer_length};
  const auto earlier =
      std::find_if(r->bindings.begin(), r->bindings.end(), [&](const Binding& b) { return b.variable == index; });
  if (earlier != r->bindings.end()) {
    *earlier = made;
  } else {
    r->bindings.push_back(made);
  }
  return kOk;
}

int32_t xvgete(void* reader) {
  note("xvgete");
  if (const int32_t status = take_failure(listed("xvgete"))) return status;
  return reader_of(reader) != nullptr ? kOk : kDataSetRequest;
}

}  // namespace svc

namespace {

// Makes `box` the data set of the picture's link-area record.
void attach(Host& host, DataSetBox& box, PictureRecord* picture) {
  box.host = &host;
  box.picture = picture;
  box.head.operations = &kOperations;
  box.head.flags = state(host).check_every_read ? kCheckEveryRead : 0;
  LinkAreaRecord* record = link_area_record(picture);
  record->data_set = &box.head;
  record->link = box.link_room;
  record->name = box.name_room;
}

}  // namespace

void attach_link_area_data_set(Host& host, PictureRecord* picture) { attach(host, state(host).data_set, picture); }

DataSetBox* attach_device_data_set(Host& host, PictureRecord* picture, const std::vector<LinkArea>* store,
                                   int64_t first) {
  DataSetState& s = state(host);
  s.device_data_sets.push_back(std::make_unique<DataSetBox>());
  DataSetBox& box = *s.device_data_sets.back();
  attach(host, box, picture);
  box.store = store;
  box.first = store == nullptr ? first : 0;
  return &box;
}

void detach_device_data_set(Host& host, DataSetBox* data_set) {
  std::erase_if(state(host).device_data_sets, [&](const auto& box) { return box.get() == data_set; });
}

std::vector<std::string>& data_set_calls(Host& host) { return state(host).calls; }

int32_t set_link_area_passes(Host& host, LinkAreaPasses passes) {
  if (const int32_t refused = host.program_refusal("set_link_area_passes")) return refused;
  state(host).passes = passes;
  return kOk;
}

void fail_data_set_call(Host& host, const std::string& routine, int32_t status) {
  state(host).failures[routine] = status;
}

bool data_set_failure_pending(Host& host, const std::string& routine) {
  const auto& failures = state(host).failures;
  const auto it = failures.find(routine);
  return it != failures.end() && it->second != 0;
}

void set_data_set_modes(Host& host, bool check_every_read, bool direct_moves) {
  DataSetState& s = state(host);
  s.check_every_read = check_every_read;
  s.direct_moves = direct_moves;
  auto apply = [&](DataSetBox& box) {
    box.head.flags = check_every_read ? kCheckEveryRead : 0;
    if (box.reader) box.reader->head.flags = direct_moves ? kDirectMoves : 0;
  };
  apply(s.data_set);
  for (const auto& box : s.device_data_sets) apply(*box);
}


}  // namespace zolhost
