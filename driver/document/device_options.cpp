// The device's options and what the opening publishes about the device.
#include "document/device_options.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_defaults.h"
#include "fonts/font_names.h"
#include "host/control_blocks.h"
#include "host/settings.h"
#include "registry/keywords.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

using namespace zolhost;

// The names, in the order of the list of settings (host/settings.def).
const char* const yuggpre_attr[kDeviceOptionCount] = {
#define ZOL_SETTING(id, name, kind, low, high, words, unset, otherwise, said) name,
#include "host/settings.def"
#undef ZOL_SETTING
};

namespace {

// A value's request is the one at its row of the list.
using Attr = Setting;

constexpr int32_t kFamilyRoom = sizeof(InteractiveState::tooltip_family);

// ---------------------------------------------------------- value kinds

RegistryValueRequest& value_of(RegistryValueRequest* requests, Attr attr) { return requests[static_cast<int>(attr)]; }

// A text value: its bytes and length; false when absent or not a text.
bool text_value(const RegistryValueRequest& r, char** text, int32_t* length) {
  if (r.buffer == nullptr || r.length <= 0 || r.type != kRegistryText) return false;
  *text = static_cast<char*>(r.buffer);
  *length = r.length;
  return true;
}

// The room of a setting's unset word, copied for the lookups that
// upper-case their word in place.
constexpr int32_t longest_word() {
  int32_t longest = 0;
  for (const SettingRow& row : kSettingRows) {
    if (row.kind != SettingKind::kKeyword && row.kind != SettingKind::kWord) continue;
    for (int32_t n = 0; row.words[n] != nullptr; ++n) {
      int32_t length = 0;
      while (row.words[n][length] != '\0') ++length;
      longest = length > longest ? length : longest;
    }
  }
  return longest;
}
using UnsetWord = char[longest_word() + 1];

// A word setting's text: the value's when it is a text, else its unset
// word (settings.def), copied into `room`, so that a missing value is read
// as that word is.
void word_text(const RegistryValueRequest& r, Attr attr, UnsetWord& room, char** text, int32_t* length) {
  if (text_value(r, text, length)) return;
  const char* word = setting_row(attr).words[unset_word(attr)];
  *length = 0;
  while (word[*length] != '\0') {
    room[*length] = word[*length];
    ++*length;
  }
  *text = room;
}

// An integer value; false when absent or not an 8-byte integer.
bool integer_value(const RegistryValueRequest& r, int64_t* value) {
  if (r.buffer == nullptr || r.length < 8 || r.type != kRegistryInteger) return false;
  std::memcpy(value, r.buffer, 8);
  return true;
}

// A real value (an integer is taken as its value); false when absent or of
// another type.
bool real_value(const RegistryValueRequest& r, double* value) {
  if (r.buffer == nullptr || r.length < 8) return false;
  if (r.type == kRegistryReal) {
    std::memcpy(value, r.buffer, 8);
    return true;
  }
  int64_t integer = 0;
  if (!integer_value(r, &integer)) return false;
  *value = static_cast<double>(integer);
  return true;
}

int16_t flag_value(const RegistryValueRequest& r, int16_t fallback) {
  int64_t v = 0;
  return integer_value(r, &v) ? static_cast<int16_t>(static_cast<uint64_t>(v) & 0xFFFF) : fallback;
}

int32_t word_value(const RegistryValueRequest& r, int32_t fallback) {
  int64_t v = 0;
  return integer_value(r, &v) ? static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu) : fallback;
}

// The index of the first keyword that the value begins (compared over the
// value's length, case-sensitive), or -1.
int32_t compare_keywords(const char* text, int32_t length, const char* const* keywords, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const auto n = static_cast<int32_t>(std::strlen(keywords[i]));
    if (length <= n && std::memcmp(text, keywords[i], static_cast<size_t>(length)) == 0) return i;
  }
  return -1;
}

// A keyword setting: the index of the first of its words its text (or its
// unset word) begins, else its otherwise word's.
int32_t keyword_setting(RegistryValueRequest* requests, Attr attr) {
  UnsetWord room;
  char* text = nullptr;
  int32_t length = 0;
  word_text(value_of(requests, attr), attr, room, &text, &length);
  const char* const* words = setting_row(attr).words;
  const int32_t code = compare_keywords(text, length, words, word_count(words));
  return code >= 0 ? code : otherwise_word(attr);
}

// A keyword switch that may defer to a numbered host option: "NEVER" 0,
// "ALWAYS" 1, "OPTION" the host option (1 when it cannot be read or is 1);
// a word in no row is read as the row `fallback` of the table.
int32_t keyword_switch(TaskEnvironment* env, char* keyword, int32_t length, const KeywordEntry* table, int32_t option,
                       int32_t fallback) {
  switch (yugplookup(keyword, length, table, 3, fallback)) {
    case 2:
      return 1;
    case 1: {
      int64_t value = 0;
      return yyrn6gf(option, 0, &value, 0, env, 0) != 0 || value == 1 ? 1 : 0;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------- tooltip family

void default_family(SvgWriter* W) {
  std::memset(W->interactive.tooltip_family, 0, sizeof W->interactive.tooltip_family);
  const char* family = unset_text(Attr::TooltipFamily);
  const auto length = static_cast<int16_t>(std::strlen(family));
  std::memcpy(W->interactive.tooltip_family, family, static_cast<size_t>(length));
  W->interactive.tooltip_family_len = length;
}

// The configured family: the name itself, or the typeface an indirect
// name stands for in the font-name key. A name that is empty, longer than
// the field, or that cannot be resolved leaves the default family.
void tooltip_family(SvgWriter* W, TaskEnvironment* env, const char* text, int32_t length) {
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  if (nul != nullptr) length = static_cast<int32_t>(static_cast<const char*>(nul) - text);
  char resolved[kFamilyRoom] = {};
  int16_t n = kFamilyRoom;
  if (length > kFamilyRoom && !indirect_name(text, length)) n = 0;
  if (n > 0 && getIndirectFontName(env, text, length, resolved, &n) != 0) n = 0;
  if (n > 0) {
    const void* end = std::memchr(resolved, 0, static_cast<size_t>(n));
    if (end != nullptr) n = static_cast<int16_t>(static_cast<const char*>(end) - resolved);
  }
  if (n <= 0) {
    default_family(W);
    return;
  }
  std::memset(W->interactive.tooltip_family, 0, sizeof W->interactive.tooltip_family);
  std::memcpy(W->interactive.tooltip_family, resolved, static_cast<size_t>(n));
  W->interactive.tooltip_family_len = n;
}

// ---------------------------------------------------------- compression

void compression(SvgWriter* W, TaskEnvironment* env, RegistryValueRequest* requests) {
  UnsetWord room;
  char* text = nullptr;
  int32_t length = 0;
  W->settings.compression_header = unset_word(Attr::CompressionHeader);
  word_text(value_of(requests, Attr::CompressionEnabled), Attr::CompressionEnabled, room, &text, &length);
  if (yugpcompress(env, text, length) == 0) {
    W->settings.compression_method = 0;
    W->settings.compression_level = 0;
    return;
  }
  word_text(value_of(requests, Attr::CompressionMethod), Attr::CompressionMethod, room, &text, &length);
  W->settings.compression_method = yugpcmplookup(text, length);
  if (W->settings.compression_method == kMethodUnknown)
    W->settings.compression_method = yugpcmplookup_list[otherwise_word(Attr::CompressionMethod)].code;
  if (W->settings.compression_method == kMethodUncompressed) {
    W->settings.compression_level = 0;
  } else {
    W->settings.compression_method = kCompressInMemory;
    W->settings.compression_level = yugpcmplevel(env, kMethodDeflate);
    if (W->settings.compression_level > kMostDeflateLevel) W->settings.compression_level = kMostDeflateLevel;
    if (W->settings.compression_level < 1) W->settings.compression_method = 0;
  }
  W->settings.compression_header = keyword_setting(requests, Attr::CompressionHeader);
}

}  // namespace

int32_t yugpcontrolbuttons(TaskEnvironment* env, char* keyword, int32_t length) {
  return keyword_switch(env, keyword, length, yugpcontrolbuttons_list, kOptionControlButtons,
                        otherwise_word(Setting::ControlButtons));
}

int32_t yuggpre_options(SvgDCB* dcb, DeviceRecord* device, TaskEnvironment* env) {
  SvgWriter* W = &dcb->writer;
  RegistryValueRequest requests[kDeviceOptionCount] = {};
  for (int32_t i = 0; i < kDeviceOptionCount; ++i) {
    requests[i].name = yuggpre_attr[i];
    requests[i].name_length = wzstlen(yuggpre_attr[i]);
  }
  int32_t name_length = device->device_name_length;
  if (name_length < 0) name_length = 0;
  if (name_length > static_cast<int32_t>(sizeof device->device_name)) name_length = sizeof device->device_name;
  yugpgrg(env, device->device_name, name_length, requests, kDeviceOptionCount, "ADVANCED", 8);
  // An option that is set but could not be read fails the opening: the
  // document would otherwise quietly differ from the one asked for.
  for (RegistryValueRequest& r : requests) {
    if (r.status != kOutOfMemory) continue;
    for (RegistryValueRequest& used : requests) {
      if (used.buffer != nullptr) free_block(env_pool(env), used.buffer);
      used.buffer = nullptr;
    }
    return kOutOfMemory;
  }

  // What a value that is missing or not taken reads as is its row's unset
  // or otherwise value (settings.def).
  const auto flag = [&](Attr attr) {
    return flag_value(value_of(requests, attr), static_cast<int16_t>(unset_number(attr)));
  };
  const auto integer = [&](Attr attr) {
    return word_value(value_of(requests, attr), static_cast<int32_t>(unset_number(attr)));
  };
  UnsetWord room;
  char* text = nullptr;
  int32_t length = 0;

  W->settings.version = keyword_setting(requests, Attr::Version);
  W->settings.dtd = flag(Attr::Dtd);
  W->settings.page_layout = keyword_setting(requests, Attr::PageLayout);
  W->interactive.index_view = keyword_setting(requests, Attr::IndexView);
  W->settings.clip_path = flag(Attr::ClipPath);

  compression(W, env, requests);

  word_text(value_of(requests, Attr::FontEmbedding), Attr::FontEmbedding, room, &text, &length);
  W->fonts.embedding = yugpfontembed(env, text, length);

  // "Horiz-adv-x Factor" is read with the others and used nowhere: the
  // embedded glyphs' advances come from their faces.
  // Kept as read, 0 when unset: the fonts take the row's value below 1
  // (fonts/font_setup.h, outline_resolution).
  W->fonts.glyph_outline_factor = word_value(value_of(requests, Attr::GlyphOutlineFactor), 0);

  if (text_value(value_of(requests, Attr::TooltipFamily), &text, &length)) {
    tooltip_family(W, env, text, length);
  } else {
    default_family(W);
  }

  W->interactive.tooltips = flag(Attr::Tooltips);

  W->interactive.tooltip_font_size = integer(Attr::TooltipFontSize);
  if (W->interactive.tooltip_font_size < setting_row(Attr::TooltipFontSize).low)
    W->interactive.tooltip_font_size = static_cast<int32_t>(otherwise_number(Attr::TooltipFontSize));

  // Not a number reads as unset; any other held to the row's range.
  static_assert(setting_row(Attr::TooltipOpacity).otherwise.form == SettingValue::Form::kHeld);
  const SettingRow& opacity = setting_row(Attr::TooltipOpacity);
  double real = 0;
  W->interactive.tooltip_opacity = unset_number(Attr::TooltipOpacity);
  if (real_value(value_of(requests, Attr::TooltipOpacity), &real) && !std::isnan(real))
    W->interactive.tooltip_opacity = real < opacity.low ? opacity.low : (real > opacity.high ? opacity.high : real);

  // Infinite or not a number is not taken either; 0 itself reads as the
  // otherwise value too (no stroke).
  W->settings.text_stroke_width = unset_number(Attr::TextStrokeWidth);
  if (real_value(value_of(requests, Attr::TextStrokeWidth), &real))
    W->settings.text_stroke_width = std::isfinite(real) && real > setting_row(Attr::TextStrokeWidth).low
                                        ? real
                                        : otherwise_number(Attr::TextStrokeWidth);

  word_text(value_of(requests, Attr::ControlButtons), Attr::ControlButtons, room, &text, &length);
  W->interactive.control_buttons = static_cast<int16_t>(yugpcontrolbuttons(env, text, length));
  if (W->interactive.control_buttons != 0) W->settings.page_layout = 1;

  W->settings.animation = flag(Attr::Animation);
  W->settings.transparency = flag(Attr::Transparency);
  if (flag_on(W->settings.transparency)) {
    W->interactive.control_buttons = 0;
    device->information.capabilities = kCapabilitiesTransparent;
  }

  for (RegistryValueRequest& r : requests) {
    if (r.buffer != nullptr) free_block(env_pool(env), r.buffer);
    r.buffer = nullptr;
  }

  if (flag_on(W->settings.animation) && W->settings.graphics_options != nullptr &&
      W->settings.graphics_options->transparency == 1)
    W->settings.transparency = 1;
  return kOk;
}

void publish_device(DeviceRecord* device, DeviceAttributes* attributes, int32_t width_override, int32_t height_override,
                    int32_t flags) {
  const int32_t orientation = device->orientation;
  bool turn = false;
  if ((flags & 2) != 0) {
    turn = orientation != 1 && orientation != 3;
  } else if ((flags & 4) != 0) {
    turn = orientation != 0 && orientation != 2;
  }
  if (turn) {
    const int32_t width = attributes->width;
    attributes->width = attributes->height;
    attributes->height = width;
  }

  DeviceInformation* info = &device->information;
  std::memset(info, 0, sizeof *info);
  info->x_resolution = attributes->x_resolution;
  info->y_resolution = attributes->y_resolution;
  info->flags = flags | 1;
  info->color_depth = attributes->color_depth;
  if (attributes->color_depth >= 31) {
    info->colors = INT32_MAX;
  } else {
    info->colors = static_cast<int32_t>(std::pow(2.0, attributes->color_depth));
  }
  if (device->color_device == 0) {
    info->color_depth = 1;
    info->colors = 2;
  }
  info->capabilities = kCapabilities;
  info->width = attributes->width;
  info->height = attributes->height;
  info->height_override = height_override > 0 ? height_override : info->height;
  info->width_override = width_override > 0 ? width_override : info->width;
  info->x_resolution_copy = info->x_resolution;
  info->y_resolution_copy = info->y_resolution;

  DeviceStatus* status = &device->status;
  const int64_t color = status->color;
  const int64_t background = status->background;
  std::memset(status, 0, sizeof *status);
  status->color = color;
  status->background = background;
  status->mode = 3;
  status->line_width = 1;
  status->line_style = kLineSolid;
  status->line_cap = kCapFlat;
  status->line_join = kJoinRound;
  static constexpr int32_t kHostWords[6] = {1, -1, 0, 0, -1, 0};
  std::memcpy(status->host3c, kHostWords, sizeof kHostWords);
}

}  // namespace zolpdsvg
