// Host text to the font engine's 16-bit codes.
#include "fonts/engine_codes.h"

#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "host/characters.h"
#include "fonts/text_reorder.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {


// Whether an encoding may have characters of more than one byte, by the
// host's character types; also the status of the query.
bool multi_byte(int32_t encoding, int32_t* status) {
  CharacterTypeInformation types{};
  const int32_t result = wztxtyp(encoding, reinterpret_cast<int32_t*>(&types));
  if (status != nullptr) *status = result;
  return types.multi_byte != 0;
}

}  // namespace

void sb2db(uint8_t* buffer, int32_t count, const uint16_t** units, int32_t* units_len) {
  *units_len = 2 * count;
  *units = reinterpret_cast<const uint16_t*>(buffer);
  // From the last byte down, so that no byte is overwritten before it is read.
  for (int32_t i = count - 1; i >= 0; --i) {
    const uint16_t unit = buffer[i];
    std::memcpy(buffer + 2 * static_cast<int64_t>(i), &unit, sizeof unit);
  }
}

int32_t yugftse2fe(TaskEnvironment* task, Converter* transcoder, uint8_t** buffer, int64_t* capacity,
                   const uint8_t* text, int32_t length, const uint16_t** units, int32_t* units_len) {
  if (length < 0) length = 0;
  if (length > kLongestText) return kOutOfMemory;
  const int64_t needed = 2 * static_cast<int64_t>(length);
  PoolObject* pool = env_pool(task);
  if (*capacity < needed) {
    if (*buffer != nullptr) free_block(pool, *buffer);
    *buffer = static_cast<uint8_t*>(vmalcp_handler(pool, needed, kAllocZeroed));
    if (*buffer == nullptr) {
      *capacity = 0;
      return kOutOfMemory;
    }
    *capacity = needed;
  }
  const EncodingRecord* encodings = gcb_anchor()->encodings;
  int32_t status = 0;
  const bool typed_16 = multi_byte(encodings->encoding_id, &status);

  if (transcoder == nullptr) {
    if (typed_16) {
      *units = reinterpret_cast<const uint16_t*>(text);
      *units_len = length;
    } else {
      if (length > 0) std::memcpy(*buffer, text, static_cast<size_t>(length));
      sb2db(*buffer, length, units, units_len);
    }
    return status;
  }
  if (*buffer == nullptr) return status;

  int64_t produced = *capacity;
  status = transcoder->routine(transcoder, text, length, *buffer, &produced);
  if (status == kOutOfMemory || status == kTranscodeBadObject) return status;
  // Never more than the buffer holds, whatever the host reports.
  if (produced < 0) produced = 0;
  if (produced > *capacity) produced = *capacity;
  const bool single_byte_output = !typed_16 && !multi_byte(encodings->session_encoding, nullptr) &&
                                  produced != needed && produced <= length;
  if (single_byte_output) {
    sb2db(*buffer, static_cast<int32_t>(produced), units, units_len);
  } else {
    *units = reinterpret_cast<const uint16_t*>(*buffer);
    *units_len = static_cast<int32_t>(produced);
  }
  return status;
}

int32_t yugftse2fev(TaskEnvironment* task, Converter* transcoder, uint8_t** buffer, int64_t* capacity,
                    const uint8_t* text, int32_t length, const uint16_t** units, int32_t* units_len) {
  uint8_t* reordered = nullptr;
  int32_t reordered_length = 0;
  *units = nullptr;
  *units_len = 0;
  yugpbidi(task, text, length, &reordered, &reordered_length);
  if (reordered == nullptr)
    return yugftse2fe(task, transcoder, buffer, capacity, text, length, units, units_len);
  const int32_t status =
      yugftse2fe(task, transcoder, buffer, capacity, reordered, reordered_length, units, units_len);
  // Units that are the reordered text itself move to the buffer before the
  // reordered text goes back to the pool.
  if (*units == reinterpret_cast<const uint16_t*>(reordered)) {
    if (reordered_length > 0) std::memcpy(*buffer, reordered, static_cast<size_t>(reordered_length));
    *units = reinterpret_cast<const uint16_t*>(*buffer);
  }
  free_block(env_pool(task), reordered);
  return status;
}

}  // namespace zolpdsvg
