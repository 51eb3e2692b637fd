// The substitute host's system options and printing options, set by the
// caller (tests, svgplay): numbered options with a 64-bit value
// (`wyrn6gf`, `yyrn6gf`) or a text (`yyrcgef`), named switches
// (`xoptbgt`), and the items of the printing-option query (`yugqpop`).
#pragma once

#include <cstdint>
#include <string>

namespace zolhost {

class Host;

// Numbered options; an option never set answers kOptionNotSet, except the
// font directory 4209, which starts as "/usr/share/fonts/truetype/dejavu".
// The setters answer kOk, or kOtherThread (nothing changed) from a thread
// the host does not serve.
int32_t set_number_option(Host& host, int32_t option, int64_t value);
int32_t set_text_option(Host& host, int32_t option, const std::string& text);
int32_t clear_option(Host& host, int32_t option);
// The host's font folder (option 4209's text), and its folder until a
// caller changes it.
std::string font_folder(Host& host);
const char* default_font_folder();
// A numbered option's value as the driver reads it: false when it is not
// set.
bool number_option_value(Host& host, int32_t option, int64_t* value);

// Named switches (off unless set), e.g. "GENERIC".
int32_t set_switch(Host& host, const std::string& name, bool on);

// What the printing-option query answers. The defaults: the registry's
// default printer, Letter paper in the upright orientation with its size
// (215.9 by 279.4 mm), no margins, no resolution of the host's own.
struct PrintOptions {
  std::string printer;          // 16
  std::string paper = "Letter"; // 2
  double margin_left = 0;       // 8
  double margin_right = 0;      // 9
  double margin_top = 0;        // 10
  double margin_bottom = 0;     // 11
  double paper_width = 215.9;   // 3
  double paper_height = 279.4;  // 4
  int16_t orientation = 0;      // 0
  int16_t host_paper = 0;       // 1
  int16_t x_dpi = 0;            // 31
  int16_t y_dpi = 0;            // 32
  // The current printer (29), answered with a negative length when
  // `current_printer_default_form` is set; the default font (24 to 28).
  std::string current_printer;
  bool current_printer_default_form = false;
  std::string font_typeface;    // 24
  int32_t font_size = 0;        // 25, decipoints
  std::string font_style;       // 26
  std::string font_weight;      // 27
  std::string font_charset;     // 28
};
// From a thread the host does not serve: refused (the line on standard
// error names kOtherThread), answering options of that thread's own, which
// no host reads.
PrintOptions& print_options(Host& host);

}  // namespace zolhost
