// The link-area data set and the output data area.
#include "document/link_area_reader.h"

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "host/control_blocks.h"
#include "host/data_sets.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {


// One named variable of the binding table.
struct NamedVariable {
  const char* name;
  int32_t name_length;
  int32_t room;
  int32_t kind;
};

// Binds one variable of the data set to `buffer`: 0, or the failure of the
// lookup or of the binding.
int32_t bind(void* data_set, void* reader, const char* name, int32_t length, void* buffer, int32_t room, int32_t kind) {
  int32_t index = 0;
  const int32_t status = xvfind(data_set, name, length, &index, 0);
  if (failed(status)) return status;
  return xvgetd(reader, index, 0, buffer, room, kind, 0, 0);
}

// Moves the current observation's values into the bound buffers, directly
// when the reader allows it and its source offers a routine: 0, or the
// failure of the move.
int32_t move_values(SvgWriter* W) {
  auto* reader = static_cast<ValueReader*>(W->interactive.link_handle);
  if (reader == nullptr) return 0;
  if ((reader->flags & kDirectMoves) != 0 && reader->source != nullptr && reader->source->direct != nullptr &&
      reader->getter != nullptr && reader->getter->routine != nullptr) {
    reader->position = 0;
    reader->routine = reader->source->direct;
    reader->getter->routine(reader->getter);
    return 0;
  }
  const int32_t status = xyvget(reader, 0);
  return failed(status) ? status : 0;
}

// Reads the next observation into the block: 1 when one was read, 0 at
// the end of the pass (the host's answer a warning, the end of the file),
// or the host's failure.
int32_t read_observation(DataSetAccessBlock* block) {
  auto* data_set = static_cast<DataSetObject*>(block->data_set);
  if (data_set == nullptr || data_set->operations == nullptr || data_set->operations->read == nullptr) return 0;
  block->operation = kReadObservation;
  block->flags |= kReadNext;
  const int32_t status = data_set->operations->read(block);
  data_set->status = status;
  if (status == 0 && (data_set->flags & kCheckEveryRead) == 0) {
    data_set->observation_count += 1;
    data_set->current_observation = block->observation;
    return 1;
  }
  const int32_t decided = xofprc(block, status, 1);
  if (decided == 0) return 1;
  return failed(decided) ? decided : 0;
}

// The answer of a host object to a request, or null.
void* request(void* object, int32_t code) {
  if (object == nullptr) return nullptr;
  const HostClassRecord* cls = static_cast<HostObject*>(object)->class_record;
  if (cls == nullptr || cls->routines == nullptr || cls->routines[0] == nullptr) return nullptr;
  HostRequest r{};
  r.code = code;
  cls->routines[0](object, cls->class_word, 2, 1, &r);
  return reinterpret_cast<void*>(r.result);
}

}  // namespace

int32_t initialize_read(SvgWriter* W, LinkAreaRecord* record) {
  void* data_set = record->data_set;
  int32_t status = xvallvr(data_set, &W->interactive.link_vars);
  if (!failed(status)) status = xvsele(data_set);
  if (failed(status)) return status;
  void* reader = nullptr;
  status = xvgeti(data_set, W->interactive.link_vars, &reader);
  // A reader the host did not make cannot be bound or moved through.
  if (failed(status)) return status;
  if (reader == nullptr) return kNotProvided;

  const NamedVariable named[] = {
      {"PLOTR", 5, static_cast<int32_t>(kLinkPageNameRoom), kValueCharacters},
      {"SHAPE", 5, static_cast<int32_t>(kLinkShapeRoom), kValueCharacters},
      {"LENGTH", 6, 8, kValueNumber},
      {"LINK", 4, static_cast<int32_t>(kLinkTextRoom), kValueCharacters},
      {"NXY", 3, 8, kValueNumber},
  };
  void* buffers[] = {record->name, record->shape, &record->length, record->link, &record->nxy};
  for (int i = 0; i < 5 && !failed(status); ++i)
    status = bind(data_set, reader, named[i].name, named[i].name_length, buffers[i], named[i].room, named[i].kind);

  char name[8];
  for (int32_t i = 1; i <= kLinkAreaPoints && !failed(status); ++i) {
    xpsstr(name, 8, "X%i%c", i, 0);
    status = bind(data_set, reader, name, wzstlen(name), &record->points[i - 1].x, 8, kValueNumber);
    if (failed(status)) break;
    xpsstr(name, 8, "Y%i%c", i, 0);
    status = bind(data_set, reader, name, wzstlen(name), &record->points[i - 1].y, 8, kValueNumber);
  }
  if (!failed(status)) status = xvgete(reader);
  if (failed(status)) return status;
  W->interactive.link_handle = reader;
  return 0;
}

int32_t link_area_pass(SvgWriter* W, LinkAreaRecord* record, LinkAreaVisitor visit) {
  DataSetAccessBlock block{};
  block.data_set = record->data_set;
  int32_t status = 0;
  if (W->interactive.link_handle == nullptr) {
    status = xoreopn(record->data_set, kReopenForReading);
    if (!failed(status)) status = initialize_read(W, record);
  } else {
    block.flags = kStartPassFlags;
    block.operation = kStartPass;
    status = xopnt(&block, nullptr, nullptr, nullptr, W->interactive.link_handle);
  }
  if (failed(status)) return status;
  while (block.data_set != nullptr) {
    status = read_observation(&block);
    if (status != 1) return status;
    status = move_values(W);
    if (status != 0) return status;
    visit(W, record);
  }
  return 0;
}

HotspotAreaList* output_data_areas(GsublibRecord* gsublib) {
  if (gsublib == nullptr || gsublib->options == nullptr || gsublib->options->delivery_anchor == nullptr) return nullptr;
  void* token = nullptr;
  xytngp(gsublib->options->delivery_anchor, 2, kTokenOutputData, 7, &token, 0);
  return static_cast<HotspotAreaList*>(request(request(token, kRequestOutputData), kRequestAreaList));
}

}  // namespace zolpdsvg
