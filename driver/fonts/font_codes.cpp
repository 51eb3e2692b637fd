// Font codes: composing, parsing and choosing the closest "CODE" sub-key.
#include "fonts/font_codes.h"

#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/text_geometry.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kCodeRoom = 255;
constexpr int32_t kCodePathRoom = 254;
// These three values are bits of the layout number, so a kind from 0 to 7 names the parts that
// follow style and weight. Kind 5, for example, has a character set and a size but no orientation.
constexpr int64_t kCharsetPart = 1;
constexpr int64_t kOrientationPart = 2;
constexpr int64_t kSizePart = 4;

// Reads the decimal number of `width` columns from `at` (at most to the end
// of the code); 0 when the code does not reach them or holds no number.
int32_t read_part(const CountedName& code, int32_t at, int32_t width) {
  if (at >= code.length) return 0;
  // A part cut off by the end of the code is read from the columns that are left: with 7
  // characters, a six-column part at 3 reads 4.
  if (at + width > code.length) width = code.length - at;
  int32_t used = 0;
  int32_t value = 0;
  return zatoi(code.text + at, width, 1, &used, &value) == 0 ? value : 0;
}

// Among the candidates `keep` accepts, the one whose size serves a target
// size best: the largest size not above it, else the smallest; the first
// of equal sizes wins. Null when `keep` accepts none.
template <typename Keep>
const FontCandidate* closest_size(const FontCandidate* candidates, int32_t count, int32_t target, Keep keep) {
  const FontCandidate* below = nullptr;
  const FontCandidate* smallest = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const FontCandidate* c = &candidates[i];
    if (!keep(*c)) continue;
    // Both comparisons are strict, which keeps the earlier of two equal sizes. Among 8, 10 and 12,
    // a target of 11 takes 10, and a target of 6, with nothing below it, takes 8.
    if (c->size <= target && (below == nullptr || c->size > below->size)) below = c;
    if (smallest == nullptr || c->size < smallest->size) smallest = c;
  }
  return below != nullptr ? below : smallest;
}

}  // namespace

// A kind outside 0 to 7 becomes layout 0, a code of style and weight alone.
int32_t code_layout(int64_t kind) { return kind >= 0 && kind <= 7 ? static_cast<int32_t>(kind) : 0; }

// Walks the code by fixed columns, moving on only past parts the layout has. With kind 7,
// "107000697112" gives style 1, weight 7, character set 697, orientation 1 and size 12. Parts the
// layout lacks are left as they were, so the caller supplies zeroed candidates.
int32_t ParseFontCode(FontCandidate* c) {
  const int32_t layout = code_layout(c->kind);
  c->style = read_part(c->code, 0, 1);
  c->weight = read_part(c->code, 1, 2);
  int32_t at = 3;
  if ((layout & kCharsetPart) != 0) {
    c->charset = read_part(c->code, at, 6);
    at += 6;
  }
  if ((layout & kOrientationPart) != 0) {
    c->orientation = read_part(c->code, at, 1);
    at += 1;
  }
  // The size takes all remaining columns: the width passed is the whole code length, which
  // read_part cuts to what is left.
  if ((layout & kSizePart) != 0) c->size = read_part(c->code, at, c->code.length);
  return 0;
}

void GetClosestCode(TaskEnvironment* /*env*/, FontCandidate* candidates, const FontDescriptor* target,
                    int32_t count, CountedName* out) {
  if (count < 1) return;
  // The first candidate's kind stands for the whole list, so all candidates must share one kind,
  // as SelectFontCode arranges.
  const int32_t layout = code_layout(candidates[0].kind);
  // The first candidate is the answer when nothing matches, so a non-empty list always yields a
  // code. In a layout with a character set this holds even if another candidate's size is closer.
  const FontCandidate* result = &candidates[0];
  if ((layout & kCharsetPart) != 0) {
    auto same_charset = [&](const FontCandidate& c) { return c.charset == target->charset_id; };
    const FontCandidate* chosen = nullptr;
    if ((layout & kSizePart) != 0) {
      chosen = closest_size(candidates, count, target->size, same_charset);
    } else {
      for (int32_t i = 0; i < count && chosen == nullptr; ++i)
        if (same_charset(candidates[i])) chosen = &candidates[i];
    }
    if (chosen != nullptr) result = chosen;
  } else if ((layout & kSizePart) != 0) {
    result = closest_size(candidates, count, target->size, [](const FontCandidate&) { return true; });
  } else {
    // Style outranks weight. For style 1 and weight 7, the candidates 1/4, 0/7, 1/7 give the
    // third; without it the first wins on style, and 0/7 is passed over.
    const FontCandidate* same_style = nullptr;
    const FontCandidate* both = nullptr;
    for (int32_t i = 0; i < count && both == nullptr; ++i) {
      const FontCandidate& c = candidates[i];
      if (c.style != target->style) continue;
      if (same_style == nullptr) same_style = &c;
      if (c.weight == target->weight) both = &c;
    }
    if (both != nullptr) result = both;
    else if (same_style != nullptr) result = same_style;
  }
  *out = result->code;
}

int32_t SelectFontCode(TaskEnvironment* env, RegistryKey typeface_key, const FontDescriptor* resolved,
                       int32_t orientation, int64_t kind, CountedName* font_code) {
  char composed[kCodeRoom + 1];
  const int32_t length = yugpfontcode(env, composed, kCodeRoom, resolved->style, resolved->weight,
                                      resolved->charset_id, orientation, resolved->size, code_layout(kind));
  // The composed code goes straight into the result and stays there when the exact sub-key exists,
  // when "CODE" has no sub-keys, or when the candidate list cannot be allocated. With a length of
  // 0 or less the caller's own code is looked up instead.
  if (length > 0) {
    font_code->length = static_cast<int16_t>(length);
    std::memcpy(font_code->text, composed, static_cast<size_t>(length));
  }
  RegistryKey key = nullptr;
  const PathPiece exact[2] = {{"CODE", 4, false}, {font_code->text, font_code->length, true}};
  if (reg_open_path(env, typeface_key, exact, 2, kCodePathRoom, &key) == 0) {
    // The key was opened only to learn that it exists; the caller gets the code and not the key.
    yaaclos(env, key);
    return kOk;
  }
  int32_t status = yaaopen(env, typeface_key, "CODE", 4, &key);
  if (status != 0) return status;
  RegistryKeyInfo figures;
  status = reg_figures(env, key, &figures);
  const int32_t subkeys = figures.subkey_count;
  if (status != 0) {
    yaaclos(env, key);
    return status;
  }
  if (subkeys > 0) {
    PoolObject* pool = env_pool(env);
    auto* candidates = static_cast<FontCandidate*>(
        vmalcp_handler(pool, static_cast<int64_t>(subkeys) * static_cast<int64_t>(sizeof(FontCandidate)), kAllocZeroed));
    if (candidates != nullptr) {
      for (int32_t i = 0; i < subkeys; ++i) {
        FontCandidate& c = candidates[i];
        // Set again for each sub-key, because the call takes the room available in this variable
        // and returns the name's length in it.
        int32_t name_length = static_cast<int32_t>(sizeof c.code.text);
        if (yaaekey(env, key, i, c.code.text, &name_length, kRegistryEnumFlags, 0) == 0 && name_length > 0)
          c.code.length = static_cast<int16_t>(name_length < 256 ? name_length : 256);
        c.kind = kind;
        ParseFontCode(&c);
      }
      GetClosestCode(env, candidates, resolved, subkeys, font_code);
      // The chosen code has been copied out by value, so the list can go.
      free_block(pool, candidates);
    }
  }
  yaaclos(env, key);
  return kOk;
}

}  // namespace zolpdsvg
