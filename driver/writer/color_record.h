// One colour of the device's colour list.
//
// Colour records come zero-filled from the environment's pool and are kept
// in the driver control block's colour resource list, which gives each its
// handle (the node id) and frees it. A record also sits in one of two
// chains: the shared chain (reused by later requests for the same values)
// or the private chain.
#pragma once

#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

struct ColorRecord {
  char kind[8];            // "FOREGRND", "BACKGRND", "RGB_CLR " or "MONOTONE" (in place of an eye-catcher)
  ColorRecord* prev;       // neighbour nearer the head of its chain; null at the head
  ColorRecord* next;       // neighbour farther from the head; null at the end
  int32_t use_count;       // -1 permanent default; loads of a shared colour; 0 private
  char request_tag[8];     // "Request "
  uint16_t requested[3];   // red, green, blue as the host asked for them
  char actual_tag[8];      // "Actual  "
  uint16_t actual[3];      // red, green, blue as the device shows the colour
  char value_tag[8];       // "SVG_CDEF"
  int16_t value_length;    // length of the value text without trailing blanks, plus one
  char value_text[32];     // blank filled; the first 8 hold "#RRGGBB;" (blank on a monochrome device)
  int64_t handle;          // the id under which the resource list holds the record
};

}  // namespace zolpdsvg
