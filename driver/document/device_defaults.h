// Device defaults: the page's size in pixels, resolution, margins, paper and
// colour depth, from the host's printing options, the printer's registry key,
// the global paper table and built-in defaults (300 dots per inch, Letter).
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "registry/registry_access.h"

namespace zolpdsvg {

// The page of a device. The caller zero-fills it.
struct DeviceAttributes {
  int32_t width;           // pixels: printable width x x resolution
  int32_t height;          // pixels
  double x_resolution;     // dots per millimetre across the page
  double y_resolution;     // dots per millimetre down the page
  double margins[4];       // millimetres in the page's orientation: top, bottom, left, right
  CountedName paper;       // the paper looked up; empty when the host gives its own size
  int32_t color_depth;     // bits per pixel ("ADVANCED" "Color Depth")
  int16_t margin_reset;    // margins replaced to fit: 1 top, 8 bottom, 2 left, 4 right
};

enum MarginIndex { kMarginTop = 0, kMarginBottom = 1, kMarginLeft = 2, kMarginRight = 3 };

constexpr double kDefaultDotsPerInch = 300.0;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kLetterWidth = 215.9;
constexpr double kLetterHeight = 279.4;

// Fills the attributes of the device's page. 0, or the failure to open the
// printer's key (the record then holds the host's four margins only).
int32_t yugpgda(zolhost::DeviceHandle* handle, DeviceAttributes* attributes);
// Millimetres per unit of the "Units"-like value `name` of the key `path`
// under `parent` (0: the root): "cm" 10, "pt" 25.4/72, "mm" 1, "px" 25.4
// divided by the device resolution of `parent` (the default resolution
// without a parent), anything else, an empty value, no value or no key 25.4.
double getunits2mm(zolhost::TaskEnvironment* task, zolhost::RegistryKey parent, const char* path, int32_t path_length,
                   const char* name, int32_t name_length);
// The device resolution of a printer key in dots per inch: the larger of
// "Xresolution" and "Yresolution" of the resolution that "DEFAULT SETTINGS"
// "RESOLUTION" names; the default 300 when neither can be read as a
// positive number. Every host call's status goes to the error log.
double DevRes(zolhost::TaskEnvironment* task, zolhost::RegistryKey printer);
// Replaces the larger margin of a pair (and the other too when the pair
// still does not fit the limit); returns the bits of the margins replaced.
int16_t ResetMargins(double limit, double* first, double first_replacement, int16_t first_bit, double* second,
                     double second_replacement, int16_t second_bit);

}  // namespace zolpdsvg
