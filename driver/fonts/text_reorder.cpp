// Bidirectional reordering of host text before it is measured.
#include "fonts/text_reorder.h"

#include "fonts/bidi.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "host/characters.h"
#include "host/session.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The settings record of the first context in the task's chain that has
// one, or null.
const SessionSettings* session_settings(TaskEnvironment* task) {
  auto* context = static_cast<SessionContext*>(task->context_chain);
  // A context without a link ends the search, and one whose profile, holder or settings is null is
  // passed over. The first record found decides, even when its switch is off.
  while (context != nullptr && context->link != nullptr) {
    const SessionProfile* profile = context->link->profile;
    const SessionSettingsHolder* holder = profile != nullptr ? profile->holder : nullptr;
    if (holder != nullptr && holder->settings != nullptr) return holder->settings;
    context = context->link->next;
  }
  return nullptr;
}

}  // namespace

int32_t bidi(TaskEnvironment* task) {
  const SessionSettings* settings = session_settings(task);
  if (settings == nullptr || settings->bidirectional == 0) return 0;
  CharacterTypeInformation types{};
  wztxtyp(gcb_anchor()->encodings->session_encoding, reinterpret_cast<int32_t*>(&types));
  // Reordering moves single bytes, which would tear multi-byte characters apart.
  return types.multi_byte == 0 ? 1 : 0;
}

int32_t yugpbidi(TaskEnvironment* task, const uint8_t* text, int32_t length, uint8_t** output,
                 int32_t* output_length) {
  *output = nullptr;
  *output_length = 0;
  if (bidi(task) == 0) return 0;
  PoolObject* pool = env_pool(task);
  auto* block = static_cast<uint8_t*>(vmalcp_handler(pool, length, kAllocZeroed));
  if (block == nullptr) return kOutOfMemory;
  BidiRequest request{};
  request.input_length = length;
  request.input = text;
  // The output room equals the input length, so the reordered text has to fit in as many bytes as
  // it came in.
  request.output_capacity = length;
  request.output = block;
  request.length32 = length;
  const int32_t status = logvs(&request);
  // The block is freed here because the caller sees only a null output.
  if (status != 0) {
    free_block(pool, block);
    return status;
  }
  int32_t kept = 0;
  // Separators are squeezed out in place: kept never passes i, so no byte is overwritten before it
  // is read. Bytes 41 FD 42 leave 41 42 and a length of 2.
  for (int32_t i = 0; i < request.output_length; ++i)
    if (block[i] != kSegmentSeparator) block[kept++] = block[i];
  *output = block;
  *output_length = kept;
  return 0;
}

}  // namespace zolpdsvg
