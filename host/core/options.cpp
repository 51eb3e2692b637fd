// The substitute host's system options and printing-option query.
#include <cstring>
#include <map>

#include "host/print_options.h"
#include "host/status.h"
#include "host_options.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// The host's font directory (system option 4209) until a caller changes it.
constexpr char kFontDirectory[] = "/usr/share/fonts/truetype/dejavu";
constexpr int32_t kFontDirectoryOption = 4209;

// One of these belongs to a host, reached through its state. Numbers and texts are separate maps,
// so one option number can hold both a value and a text. The font directory is preset only among
// the texts: a numeric query for 4209 still answers kOptionNotSet until a number is set for it.
struct Options {
  std::map<int32_t, int64_t> numbers;
  std::map<int32_t, std::string> texts{{kFontDirectoryOption, kFontDirectory}};
  std::map<std::string, bool> switches;
  PrintOptions print;
};

Options& options(Host& host) { return host.state<Options>(); }
Options& current_options() { return options(Host::current()); }

// Leaves `*value` untouched when the option is not set, so the caller must look at the status
// before reading it. A null `value` just asks whether the option is set.
int32_t number_option(int32_t option, int64_t* value) {
  const auto& numbers = current_options().numbers;
  auto it = numbers.find(option);
  if (it == numbers.end()) return kOptionNotSet;
  if (value != nullptr) *value = it->second;
  return kOk;
}

// The item's text_length works both ways: on entry the room at item.text, on return the bytes
// copied. "Letter" with room 4 copies "Lett" and answers 4. No terminating NUL is written, a
// negative room counts as 0, and an item without a buffer answers length 0.
void fill_text(PrintOptionItem& item, const std::string& text) {
  item.status = 0;
  const int32_t room = item.value.text_length;
  int32_t n = static_cast<int32_t>(text.size());
  if (n > room) n = room > 0 ? room : 0;
  if (item.text != nullptr && n > 0) std::memcpy(item.text, text.data(), static_cast<size_t>(n));
  item.value.text_length = item.text != nullptr ? n : 0;
}

}  // namespace

int32_t set_number_option(Host& host, int32_t option, int64_t value) {
  // The test relies on kOk being zero: any other status is handed back before the options are
  // touched. The setters below work the same way.
  if (const int32_t refused = host.program_refusal("set_number_option")) return refused;
  options(host).numbers[option] = value;
  return kOk;
}
int32_t set_text_option(Host& host, int32_t option, const std::string& text) {
  if (const int32_t refused = host.program_refusal("set_text_option")) return refused;
  options(host).texts[option] = text;
  return kOk;
}
int32_t clear_option(Host& host, int32_t option) {
  if (const int32_t refused = host.program_refusal("clear_option")) return refused;
  options(host).numbers.erase(option);
  // The preset goes too: after clearing 4209 the font folder is empty, not the default one again.
  options(host).texts.erase(option);
  return kOk;
}
int32_t set_switch(Host& host, const std::string& name, bool on) {
  if (const int32_t refused = host.program_refusal("set_switch")) return refused;
  options(host).switches[name] = on;
  return kOk;
}
PrintOptions& print_options(Host& host) {
  if (host.program_refusal("print_options") != kOk) {
    // Another thread's changes go to options of its own, which no host reads.
    thread_local PrintOptions refused;
    // Reset at each refused call, so nothing written through an earlier refused reference carries
    // over; the reference itself is to the same object each time on that thread.
    refused = PrintOptions{};
    return refused;
  }
  return options(host).print;
}
std::string font_folder(Host& host) {
  const auto& texts = options(host).texts;
  const auto it = texts.find(kFontDirectoryOption);
  // Empty only once the option has been cleared, or set to an empty text.
  return it == texts.end() ? std::string() : it->second;
}
const char* default_font_folder() { return kFontDirectory; }

// Unlike number_option, this takes the host from its caller rather than the current one, and
// `value` must not be null.
bool number_option_value(Host& host, int32_t option, int64_t* value) {
  const auto& numbers = options(host).numbers;
  const auto it = numbers.find(option);
  if (it == numbers.end()) return false;
  *value = it->second;
  return true;
}

namespace svc {

int32_t wyrn6gf(int32_t option, int32_t /*zero*/, int64_t* value, int32_t /*zero2*/, TaskEnvironment* /*task*/) {
  return number_option(option, value);
}

int32_t yyrn6gf(int32_t option, int32_t /*zero*/, int64_t* value, int32_t /*zero2*/, TaskEnvironment* /*task*/, ...) {
  // A "..." tail: not wrapped in the service table, so it asks itself,
  // under the guard (routine_guard.h).
  return guarded<int32_t>("yyrn6gf", [&]() -> int32_t {
    if (const int32_t refused = Host::refusal("yyrn6gf")) return refused;
    return number_option(option, value);
  });
}

// A text option: copied into the caller's buffer (`*buffer`, room `*length`)
// or, when the caller gives no buffer, handed over as the host's own text.
int32_t yyrcgef(int32_t /*a*/, int32_t option, int32_t /*b*/, int32_t /*c*/, int32_t /*d*/, char** buffer,
                int32_t* length, int32_t /*e*/, TaskEnvironment* /*task*/) {
  const auto& texts = current_options().texts;
  auto it = texts.find(option);
  // Not set and nowhere to answer give the same status, with the caller's buffer and length left
  // as they were.
  if (it == texts.end() || buffer == nullptr || length == nullptr) return kOptionNotSet;
  const std::string& text = it->second;
  // The pointer handed over leads into the string held in the map: it holds only until the option
  // is set again or cleared, and the caller must not write through it or free it.
  if (*buffer == nullptr) {
    *buffer = const_cast<char*>(text.c_str());
    *length = static_cast<int32_t>(text.size());
    return kOk;
  }
  int32_t n = static_cast<int32_t>(text.size());
  // A text longer than the room is cut without an error: the default font directory with room 10
  // gives "/usr/share", length 10 and kOk. No NUL is appended, so the caller must go by the
  // length.
  if (n > *length) n = *length > 0 ? *length : 0;
  if (n > 0) std::memcpy(*buffer, text.data(), static_cast<size_t>(n));
  *length = n;
  return kOk;
}

// A named switch: its value (1 on, 0 off or unknown), also stored in *value.
int32_t xoptbgt(const char* name, int32_t* value) {
  int32_t on = 0;
  if (name != nullptr) {
    const auto& switches = current_options().switches;
    // The name must match exactly, case included, unlike the host's named text options, whose keys
    // are upper-cased.
    auto it = switches.find(name);
    on = it != switches.end() && it->second ? 1 : 0;
  }
  if (value != nullptr) *value = on;
  return on;
}

// Answers each item in place by its code. An item with a code not listed here is left as the
// caller filled it, and the call still answers kOk; a count of zero or less touches nothing.
int32_t yugqpop(TaskEnvironment* /*task*/, PrintOptionItem* items, int32_t count) {
  if (items == nullptr) return kOk;
  const PrintOptions& p = current_options().print;
  for (int32_t i = 0; i < count; ++i) {
    PrintOptionItem& item = items[i];
    switch (item.code) {
      case kPrintPrinterName: fill_text(item, p.printer); break;
      case kPrintPaperName: fill_text(item, p.paper); break;
      case kPrintMarginLeft: item.value.real = p.margin_left; break;
      case kPrintMarginRight: item.value.real = p.margin_right; break;
      case kPrintMarginTop: item.value.real = p.margin_top; break;
      case kPrintMarginBottom: item.value.real = p.margin_bottom; break;
      case kPrintPaperWidth: item.value.real = p.paper_width; break;
      case kPrintPaperHeight: item.value.real = p.paper_height; break;
      case kPrintOrientation: item.value.integer = p.orientation; break;
      case kPrintHostPaper: item.value.integer = p.host_paper; break;
      case kPrintXResolution: item.value.integer = p.x_dpi; break;
      case kPrintYResolution: item.value.integer = p.y_dpi; break;
      case kPrintFontTypeface: fill_text(item, p.font_typeface); break;
      // The size travels in the length field itself; no text is copied for this item.
      case kPrintFontSize: item.value.text_length = p.font_size; break;
      case kPrintFontStyle: fill_text(item, p.font_style); break;
      case kPrintFontWeight: fill_text(item, p.font_weight); break;
      case kPrintFontCharset: fill_text(item, p.font_charset); break;
      case kPrintCurrentPrinter:
        fill_text(item, p.current_printer);
        // Must follow fill_text, which reads the field as the room and then overwrites it. A name
        // of 7 bytes copied whole answers -7; a length of 0 carries no sign.
        if (p.current_printer_default_form) item.value.text_length = -item.value.text_length;
        break;
      default: break;
    }
  }
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
