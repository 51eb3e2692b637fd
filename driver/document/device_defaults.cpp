// Device defaults: the page of a device from the host's printing options
// and the registry.
#include "document/device_defaults.h"

#include <cmath>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "host/print_options.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kResolutions[] = "PRINTER SETUP\\RESOLUTION";
constexpr char kPaperSizes[] = "PRINTER SETUP\\PAPER SIZES";
constexpr char kGlobalPapers[] = "CORE\\PRINTING\\PAPER SIZES";
constexpr char kLetter[] = "Letter";

// The option codes asked of the host, in the order passed.
constexpr int16_t kItemCodes[12] = {kPrintPrinterName, kPrintPaperName,  kPrintMarginLeft,  kPrintMarginRight,
                                    kPrintMarginTop,   kPrintMarginBottom, kPrintPaperWidth, kPrintPaperHeight,
                                    kPrintOrientation, kPrintHostPaper,  kPrintXResolution, kPrintYResolution};
// Indexes into the items array of yugpgda, in the same order as kItemCodes, so both lists must
// change together. The two text items must stay next to each other, because a loop from kPrinter
// to kPaper sets up their buffers.
enum Item { kPrinter, kPaper, kLeft, kRight, kTop, kBottom, kWidth, kHeight, kOrientation, kHostPaper, kXDpi, kYDpi };

// Margins given for the paper upright (top, bottom, left, right), turned to
// the page: page margin i takes upright margin kTurn[orientation][i].
constexpr int kTurn[4][4] = {{0, 1, 2, 3}, {2, 3, 1, 0}, {1, 0, 3, 2}, {3, 2, 0, 1}};

// An orientation outside 0 to 3 counts as 0, which keeps the table index in range. With
// orientation 1, upright margins top 1, bottom 2, left 3, right 4 become top 3, bottom 4, left 2,
// right 1. The two arrays must be distinct, since the output is written while the input is still
// being read.
void turn(const double upright[4], int32_t orientation, double page[4]) {
  const int o = orientation >= 1 && orientation <= 3 ? orientation : 0;
  for (int i = 0; i < 4; ++i) page[i] = upright[kTurn[o][i]];
}

// Orientations 1 and 3 exchange width and height; 2 changes only which edge a margin belongs to.
bool quarter_turn(int32_t orientation) { return orientation == 1 || orientation == 3; }

void swap(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

// Rejects zero, negative, infinite and NaN values, so an accepted one can be used as a divisor.
bool usable(double dots) { return std::isfinite(dots) && dots > 0; }

// Reads a resolution value (a real, or an integer taken as the same
// number); the registry's status, kRegistryNotFound for a text.
int32_t dots_value(TaskEnvironment* task, RegistryKey key, const char* name, double* value) {
  // Eight bytes hold either a double or a 64-bit integer; the bytes are copied out only once the
  // type is known.
  uint8_t bytes[8] = {};
  int32_t type = 0;
  int32_t length = 8;
  const int32_t status = yaaqval(task, key, name, reg_length(name), &type, bytes, &length, kRegistryValueFlags, 0);
  if (status != 0) return status;
  if (type == kRegistryReal) {
    std::memcpy(value, bytes, sizeof *value);
  } else if (type == kRegistryInteger) {
    int64_t integer = 0;
    std::memcpy(&integer, bytes, sizeof integer);
    *value = static_cast<double>(integer);
  } else {
    return kRegistryNotFound;
  }
  return 0;
}

// Reads four margins (names in the order top, bottom, left, right), each
// times `factor`, 0 when absent.
void read_margins(TaskEnvironment* task, RegistryKey key, const char* const names[4], double factor, double out[4]) {
  for (int i = 0; i < 4; ++i) {
    double value = 0;
    // The factor turns the stored number into millimetres, so margins from different keys can be
    // compared later.
    out[i] = reg_real(task, key, names[i], &value) ? value * factor : 0.0;
  }
}

const char* const kSettingsMargins[4] = {"Margin Top", "Margin Bottom", "Margin Left", "Margin Right"};
const char* const kPaperMargins[4] = {"Top", "Bottom", "Left", "Right"};

// A paper's margins from its "MARGINS" key, in the units of the printer's
// "PRINTER SETUP\PAPER SIZES".
void read_paper_margins(TaskEnvironment* task, RegistryKey printer, RegistryKey margins, double out[4]) {
  // The unit belongs to the table as a whole: it is read from the printer's paper sizes key, not
  // from the margins key that holds the numbers.
  const double factor = getunits2mm(task, printer, kPaperSizes, reg_length(kPaperSizes), "Units", 5);
  read_margins(task, margins, kPaperMargins, factor, out);
}

// Opens "PRINTER SETUP\PAPER SIZES" + paper + "MARGINS" under the printer.
int32_t open_margins_of(TaskEnvironment* task, RegistryKey printer, const char* paper, int32_t length,
                        RegistryKey* key) {
  const PathPiece pieces[3] = {{kPaperSizes, reg_length(kPaperSizes), false}, {paper, length, true},
                               {"MARGINS", 7, false}};
  return reg_open_path(task, printer, pieces, 3, 255, key);
}

// Fits a pair of margins into `limit`; returns the printable length.
double fit(double limit, double* first, double* second, double settings_first, double settings_second,
           double paper_first, double paper_second, int16_t first_bit, int16_t second_bit, int16_t* bits) {
  // Replacements are tried in stages, each only if the margins still leave no room: the settings'
  // margins, then the paper's, then zero. With limit 100, margins 80 and 30 and settings margins
  // of 10, the first margin becomes 10, the second stays 30, only the first bit is set and 60 is
  // returned.
  if (limit - *first - *second <= 0) {
    *bits |= ResetMargins(limit, first, settings_first, first_bit, second, settings_second, second_bit);
    if (!(limit > *first + *second))
      *bits |= ResetMargins(limit, first, paper_first, first_bit, second, paper_second, second_bit);
    // Even the paper's own margins can fill the sheet. Both are then dropped and both bits set, so
    // the whole limit is printable.
    if (limit - *first - *second <= 0) {
      *first = 0;
      *second = 0;
      *bits |= first_bit | second_bit;
    }
  }
  return limit - *first - *second;
}

// Pixels of a length at a resolution: the integer part of
// resolution x length + 0.5 / resolution; 0 without a usable resolution.
int32_t to_pixels(double resolution, double length) {
  // At 10 dots per millimetre, a length of 20.38 gives 203.8 + 0.05 and so 203 pixels, since the
  // cast cuts off the fraction.
  if (!usable(resolution)) return 0;
  const double pixels = resolution * length + 0.5 / resolution;
  if (!std::isfinite(pixels)) return 0;
  // Values beyond the 32-bit range are clamped before the cast, because converting an out-of-range
  // double to an integer is undefined in C++.
  if (pixels >= 2147483647.0) return 2147483647;
  if (pixels <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(pixels);
}

// The size of a paper of the global paper table "CORE\PRINTING\PAPER
// SIZES", in millimetres (its "Units"), turned for the orientation. False
// when the table has no such paper, or it lacks its width or its height.
bool global_paper_size(TaskEnvironment* task, const char* paper, int32_t length, int32_t orientation,
                       double* width, double* height) {
  char global[512];
  const PathPiece pieces[2] = {{kGlobalPapers, reg_length(kGlobalPapers), false}, {paper, length, true}};
  const int32_t global_length = reg_join(global, 255, pieces, 2);
  if (global_length <= 0) return false;
  // The unit is read from this paper's own key. With no parent key, a "px" unit is converted with
  // the default resolution instead of a printer's.
  const double factor = getunits2mm(task, nullptr, global, global_length, "Units", 5);
  RegistryKey key = nullptr;
  if (yaaopen(task, nullptr, static_cast<const char*>(global), global_length, &key) != 0) return false;
  double h = 0;
  double w = 0;
  const bool have_height = reg_real(task, key, "Height", &h);
  const bool have_width = reg_real(task, key, "Width", &w);
  // Closed before the values are tested, so a paper lacking one of them does not leave the key
  // open.
  yaaclos(task, key);
  // The outputs are written only on success; after a failure the caller's width and height are
  // unchanged and another source can be tried.
  if (!have_height || !have_width) return false;
  *width = w * factor;
  *height = h * factor;
  if (quarter_turn(orientation)) swap(*width, *height);
  return true;
}

}  // namespace

// Replaces the larger margin first, the second one on a tie, and the other only if the sum still
// exceeds the limit. The result names the margins replaced. With limit 100, margins 30 and 90 and
// replacements 20 and 80, the second becomes 80; 110 is still too much, so the first becomes 20
// and both bits are returned. The sum may still equal or exceed the limit, so fit checks again.
int16_t ResetMargins(double limit, double* first, double first_replacement, int16_t first_bit, double* second,
                     double second_replacement, int16_t second_bit) {
  if (*first > *second) {
    *first = first_replacement;
    if (first_replacement + *second > limit) {
      *second = second_replacement;
      return static_cast<int16_t>(first_bit | second_bit);
    }
    return first_bit;
  }
  *second = second_replacement;
  if (*first + second_replacement > limit) {
    *first = first_replacement;
    return static_cast<int16_t>(first_bit | second_bit);
  }
  return second_bit;
}

// Works in two steps: the default settings name a resolution, and the key of that name holds the
// dots per axis. Failures are logged but not returned; the caller gets a usable number in every
// case.
double DevRes(TaskEnvironment* task, RegistryKey printer) {
  RegistryKey settings = nullptr;
  RegistryKey resolution = nullptr;
  char name[256];
  // Stays -1 unless a text value was read, which is what lets the second step be skipped.
  int32_t name_length = -1;
  int32_t status = reg_open_literal(task, printer, kDefaultSettings, &settings);
  yprrlog(task, status);
  if (status == 0) {
    int32_t type = 0;
    int32_t length = sizeof name;
    status = yaaqval(task, settings, "RESOLUTION", 10, &type, name, &length, kRegistryValueFlags, 0);
    yprrlog(task, status);
    if (status == 0 && type == kRegistryText) name_length = length;
  }
  double x = 0;
  double y = 0;
  bool have_x = false;
  bool have_y = false;
  if (name_length >= 0) {
    const PathPiece pieces[2] = {{kResolutions, reg_length(kResolutions), false}, {name, name_length, true}};
    status = reg_open_path(task, printer, pieces, 2, 255, &resolution);
    yprrlog(task, status);
    if (status == 0) {
      status = dots_value(task, resolution, "Xresolution", &x);
      yprrlog(task, status);
      // Each axis is checked on its own, so one bad value does not discard the other. getunits2mm
      // divides by the result, so zero must not get through.
      have_x = status == 0 && usable(x);
      status = dots_value(task, resolution, "Yresolution", &y);
      yprrlog(task, status);
      have_y = status == 0 && usable(y);
      yprrlog(task, yaaclos(task, resolution));
    }
  }
  if (settings != nullptr) yprrlog(task, yaaclos(task, settings));
  // The finer axis wins: 600 by 1200 gives 1200.
  if (have_x && have_y) return fmax(x, y);
  if (have_x) return x;
  if (have_y) return y;
  return kDefaultDotsPerInch;
}

// Returns the millimetres in one unit of the named value. A key that cannot be opened, a missing
// or non-text value and an unknown unit all count as inches, so callers can multiply without
// checking for failure.
double getunits2mm(TaskEnvironment* task, RegistryKey parent, const char* path, int32_t path_length,
                   const char* name, int32_t name_length) {
  RegistryKey key = nullptr;
  if (yaaopen(task, parent, path, path_length, &key) != 0) return kMillimetresPerInch;
  char unit[2];
  int32_t type = 0;
  int32_t length = sizeof unit;
  const int32_t status = yaaqval(task, key, name, name_length, &type, unit, &length, kRegistryValueFlags, 0);
  yaaclos(task, key);
  if (status != 0 || length <= 0 || type != kRegistryText) return kMillimetresPerInch;
  // Keeps the comparisons below within the two-byte buffer, whatever length the lookup reported.
  if (length > 2) length = 2;
  if (wzbcup(unit, "cm", length) == 0) return 10.0;
  // 72 points make one inch.
  if (wzbcup(unit, "pt", length) == 0) return kMillimetresPerInch / 72.0;
  if (wzbcup(unit, "mm", length) == 0) return 1.0;
  if (wzbcup(unit, "px", length) == 0) {
    // Pixels have no fixed size, so the parent must be the printer's key for its resolution to
    // count. At 300 dots per inch, 300 pixels come out as one inch.
    const double dots = parent != nullptr ? DevRes(task, parent) : kDefaultDotsPerInch;
    return kMillimetresPerInch / dots;
  }
  return kMillimetresPerInch;
}

// Takes what the host's options give, fills the gaps from the printer's registry key and then from
// built-in defaults, and finally fits the margins and converts the page to pixels. The one failure
// it returns is that of opening the printer's key; by then only the margins have been written to
// the attributes.
int32_t yugpgda(DeviceHandle* handle, DeviceAttributes* attributes) {
  DeviceRecord* device = handle->device_record;
  TaskEnvironment* task = device->env;

  // 1. The host's printing options.
  char printer_text[256];
  char paper_text[256];
  PrintOptionItem items[12];
  // Zeroing makes an option that the host leaves untouched read as 0, which the steps below take
  // as "not given".
  std::memset(items, 0, sizeof items);
  for (int i = 0; i < 12; ++i) items[i].code = kItemCodes[i];
  for (int i = kPrinter; i <= kPaper; ++i) {
    items[i].value_type = kPrintTextItem;
    items[i].status = 0;
    // Goes in as the size of the text buffer and is read back afterwards as the length of the
    // text.
    items[i].value.text_length = 256;
  }
  items[kPrinter].text = printer_text;
  items[kPaper].text = paper_text;
  yugqpop(task, static_cast<PrintOptionItem*>(items), 12);
  // The returned length is used for copies out of 256-byte buffers, so it is clamped to 0 to 256.
  auto text_length = [&](int i) {
    const int32_t n = items[i].value.text_length;
    return static_cast<int16_t>(n < 0 ? 0 : (n > 256 ? 256 : n));
  };
  // The order top, bottom, left, right is shared with kTurn and both margin name tables. These
  // values are used as they come, already turned to the page, whereas the registry's margins are
  // upright and go through turn.
  double host[4] = {items[kTop].value.real, items[kBottom].value.real, items[kLeft].value.real,
                    items[kRight].value.real};
  const int32_t orientation = items[kOrientation].value.integer;

  // 2, 3. The host's margins; the printer's key.
  if ((device->flags & 0x10) != 0) host[0] = host[1] = host[2] = host[3] = 0;
  for (int i = 0; i < 4; ++i) attributes->margins[i] = host[i];
  CountedName printer{};
  printer.length = text_length(kPrinter);
  std::memcpy(printer.text, printer_text, static_cast<size_t>(printer.length));
  RegistryKey printer_key = nullptr;
  int32_t status = yugpodk(task, &printer, &printer_key);
  // From here to the close in step 13 there is no return, so the printer's key is closed on every
  // path; an early return added between them must close it too.
  if (status != 0) return status;

  // 4, 5, 6. "DEFAULT SETTINGS": margin units, resolution name, margins.
  const double margin_factor =
      getunits2mm(task, printer_key, kDefaultSettings, reg_length(kDefaultSettings), "Margin Units", 12);
  char resolution_name[256];
  int32_t resolution_length = 0;
  double settings_upright[4] = {0, 0, 0, 0};
  RegistryKey key = nullptr;
  if (reg_open_literal(task, printer_key, kDefaultSettings, &key) == 0) {
    // A negative length means that no name was read. It becomes 0, and step 8 then keeps the
    // default resolution.
    resolution_length = reg_text(task, key, "Resolution", 10, resolution_name, 254);
    if (resolution_length < 0) resolution_length = 0;
    read_margins(task, key, kSettingsMargins, margin_factor, settings_upright);
    yaaclos(task, key);
  }
  // The same flag cleared the host's margins above. With the settings' margins cleared as well,
  // only the paper's own margins can still apply.
  if ((device->flags & 0x10) != 0)
    settings_upright[0] = settings_upright[1] = settings_upright[2] = settings_upright[3] = 0;

  // 7. Colour depth.
  if (reg_open_literal(task, printer_key, "ADVANCED", &key) == 0) {
    // Without an "ADVANCED" key the colour depth keeps the value the caller had put there.
    attributes->color_depth = static_cast<int32_t>(reg_integer(task, key, "Color Depth", 1));
    yaaclos(task, key);
  }

  // 8. Resolution, dots per millimetre.
  double x_resolution = kDefaultDotsPerInch / kMillimetresPerInch;
  double y_resolution = x_resolution;
  int32_t x_dpi = items[kXDpi].value.integer;
  int32_t y_dpi = items[kYDpi].value.integer;
  // One axis given by the host stands for both: 600 and 0 become 600 and 600, about 23.62 dots per
  // millimetre. The registry is consulted only when both are 0.
  if (x_dpi != 0 || y_dpi != 0) {
    if (x_dpi == 0) x_dpi = y_dpi;
    if (y_dpi == 0) y_dpi = x_dpi;
    x_resolution = x_dpi / kMillimetresPerInch;
    y_resolution = y_dpi / kMillimetresPerInch;
  } else if (resolution_length > 0) {
    // The stored numbers are dots per unit, so dividing by the millimetres in a unit gives dots
    // per millimetre.
    const double factor = getunits2mm(task, printer_key, kResolutions, reg_length(kResolutions), "Units", 5);
    const PathPiece pieces[2] = {{kResolutions, reg_length(kResolutions), false},
                                 {resolution_name, resolution_length, true}};
    if (reg_open_path(task, printer_key, pieces, 2, 254, &key) == 0) {
      double dots = 0;
      // A missing or unusable axis keeps the default set above, independently of the other axis.
      if (reg_real(task, key, "Xresolution", &dots) && usable(dots / factor)) x_resolution = dots / factor;
      if (reg_real(task, key, "Yresolution", &dots) && usable(dots / factor)) y_resolution = dots / factor;
      yaaclos(task, key);
    }
  }
  // Whichever source was used, its two values are taken as belonging to the upright paper.
  if (quarter_turn(orientation)) swap(x_resolution, y_resolution);

  // 9 to 12. Paper size and margins.
  double paper_width = items[kWidth].value.real;
  double paper_height = items[kHeight].value.real;
  double paper_upright[4] = {0, 0, 0, 0};
  double page[4];
  attributes->paper.length = 0;
  // For such a paper the host's margins are taken as they are and no paper key is looked up; the
  // paper name stays empty and the paper's margins stay 0.
  if (items[kHostPaper].value.integer != 0) {
    for (int i = 0; i < 4; ++i) page[i] = host[i];
  } else {
    // The same request serves two calls: RegKeyOpen for the printer's own entry of the paper and
    // RegAlias for another name of it.
    RegistryKeyRequest request{};
    request.parent = printer_key;
    request.path.length = 13;
    std::memcpy(request.path.text, "PRINTER SETUP", 13);
    request.name.length = text_length(kPaper);
    std::memcpy(request.name.text, paper_text, static_cast<size_t>(request.name.length));
    request.category.length = 11;
    std::memcpy(request.category.text, "PAPER SIZES", 11);
    RegistryKey paper_key = nullptr;
    // Any status that is not negative counts as opened here, unlike the other registry calls,
    // where only 0 does.
    if (RegKeyOpen(task, &request, &paper_key) >= 0) {
      attributes->paper = request.name;
      if (reg_open_literal(task, paper_key, "MARGINS", &key) == 0) {
        read_paper_margins(task, printer_key, key, paper_upright);
        yaaclos(task, key);
      }
      // Closed before the size is settled, because the size comes from the global table and not
      // from this key.
      yaaclos(task, paper_key);
      // A paper the host names without its size takes the size of the
      // global paper table (the name, else its alias), else Letter's.
      if (!(paper_width > 0) || !(paper_height > 0)) {
        AliasName alias{};
        // The order matters: the paper's own name is tried first, and the alias is asked for only
        // when that fails. The alias length is checked before its text is used.
        if (!global_paper_size(task, request.name.text, request.name.length, orientation, &paper_width,
                               &paper_height) &&
            !(RegAlias(task, &request, &alias) == 0 && alias.length > 0 && alias.length <= 256 &&
              global_paper_size(task, alias.text, alias.length, orientation, &paper_width, &paper_height))) {
          paper_width = kLetterWidth;
          paper_height = kLetterHeight;
          // Only the Letter size needs turning here; global_paper_size has already turned what it
          // returns.
          if (quarter_turn(orientation)) swap(paper_width, paper_height);
        }
      }
    } else {
      // The printer has no entry for the host's paper, so the paper named in its default settings
      // is tried instead.
      CountedName looked = request.name;
      bool size_read = false;
      if (reg_open_literal(task, printer_key, kDefaultSettings, &key) == 0) {
        const int32_t n = reg_text(task, key, "Paper Size", 10, looked.text, 256);
        looked.length = static_cast<int16_t>(n > 0 ? n : 0);
        // An empty name still counts as read; only a negative result skips the table lookup.
        size_read = n >= 0;
        yaaclos(task, key);
      }
      bool found = false;
      // Kept apart from the paper's real size until the margins key has been opened too, so size
      // and margins come from the same paper.
      double width = 0;
      double height = 0;
      // Both must succeed: the global table gives the size and the printer's own table the
      // margins. If either is missing, the Letter branch below supplies both.
      if (size_read && global_paper_size(task, looked.text, looked.length, orientation, &width, &height) &&
          open_margins_of(task, printer_key, looked.text, looked.length, &key) == 0) {
        paper_width = width;
        paper_height = height;
        attributes->paper = looked;
        read_paper_margins(task, printer_key, key, paper_upright);
        yaaclos(task, key);
        found = true;
      }
      if (!found) {
        paper_width = kLetterWidth;
        paper_height = kLetterHeight;
        if (quarter_turn(orientation)) swap(paper_width, paper_height);
        attributes->paper = looked;
        if (open_margins_of(task, printer_key, kLetter, reg_length(kLetter), &key) == 0) {
          read_paper_margins(task, printer_key, key, paper_upright);
          yaaclos(task, key);
        }
      }
    }
    double settings_page[4];
    double paper_page[4];
    turn(settings_upright, orientation, settings_page);
    turn(paper_upright, orientation, paper_page);
    // A positive host margin goes before the one from the settings, and the paper's margin is the
    // lower bound for both. With host 0, settings 5 and paper 6 the result is 6; with host 12 and
    // paper 6 it is 12.
    for (int i = 0; i < 4; ++i) {
      const double preferred = host[i] > 0 ? host[i] : settings_page[i];
      page[i] = paper_page[i] > preferred ? paper_page[i] : preferred;
    }
  }

  // 13. The printer's key is done with.
  yaaclos(task, printer_key);

  // 14. The margins must leave room on the paper.
  double settings_page[4];
  double paper_page[4];
  // Turned again because the arrays above exist only inside their branch, and the fit also needs
  // replacements when the host described the paper.
  turn(settings_upright, orientation, settings_page);
  turn(paper_upright, orientation, paper_page);
  int16_t reset = 0;
  // Left and right are fitted against the width, top and bottom against the height, and both calls
  // add to one mask: 1 top, 2 left, 4 right, 8 bottom.
  const double printable_width =
      fit(paper_width, &page[kMarginLeft], &page[kMarginRight], settings_page[kMarginLeft],
          settings_page[kMarginRight], paper_page[kMarginLeft], paper_page[kMarginRight], 2, 4, &reset);
  const double printable_height =
      fit(paper_height, &page[kMarginTop], &page[kMarginBottom], settings_page[kMarginTop],
          settings_page[kMarginBottom], paper_page[kMarginTop], paper_page[kMarginBottom], 1, 8, &reset);

  // 15. The page in pixels.
  for (int i = 0; i < 4; ++i) attributes->margins[i] = page[i];
  // Bits already set by the caller are kept and the new ones added, so the caller must clear the
  // field to see just this call's resets.
  attributes->margin_reset = static_cast<int16_t>(attributes->margin_reset | reset);
  attributes->x_resolution = x_resolution;
  attributes->y_resolution = y_resolution;
  // The size in pixels covers the printable area, not the sheet: a width of 210 with margins of 5
  // and 5 at 10 dots per millimetre gives 2000.
  attributes->width = to_pixels(x_resolution, printable_width);
  attributes->height = to_pixels(y_resolution, printable_height);
  return 0;
}

}  // namespace zolpdsvg
