// Bidirectional reordering of single-byte text: logical order (as read) to
// visual order (left to right on the line).
//
// Right-to-left letters are those of the letter class, chosen once per call
// from the session encoding: class 1 for encodings 34 and 66, class 0
// otherwise. Numbers (digits with the signs "#$%" and the separators ",.:/"
// each followed by a digit) keep their own order. Brackets in a reversed
// run are mirrored. Text is cut into segments at the separator 0xFD, each
// reordered by itself.
//
// The scanners take a text, a start, an exclusive end and the letter class,
// and never look at bytes at or beyond the end.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/logvs.h"

namespace zolpdsvg {

// Visual order for a left-to-right base direction: right-to-left runs are
// reversed in place, separators keep their positions. Returns 0, or with
// kBidiCheckArguments one of the four check statuses (nothing written).
// Reorders min(input length, output capacity) bytes (0 when that is
// negative), which is also the output length.
int32_t logvs(zolhost::BidiRequest* request);
// Visual order for a right-to-left base direction: the line is filled from
// its right end, runs read right to left, left-to-right runs kept whole.
int32_t logvsr(zolhost::BidiRequest* request);

// End of the right-to-left run at `start` (start when there is none); the
// neutrals between two right-to-left pieces belong to it.
int32_t HebrewL(const uint8_t* text, int32_t start, int32_t end, int32_t letter_class);
// The first right-to-left letter at or after `start`, or `end`.
int32_t EnglishL(const uint8_t* text, int32_t start, int32_t end, int32_t letter_class);
// End of the run read right to left at `start` (right-to-left base): it
// stops at a Latin letter, or at a number followed by one.
int32_t HebrewR(const uint8_t* text, int32_t start, int32_t end, int32_t letter_class);
// End of the left-to-right run at `start` (right-to-left base): Latin
// letters and digits, with the neutrals between two pieces of them.
int32_t EnglishR(const uint8_t* text, int32_t start, int32_t end, int32_t letter_class);
// Length of the number at `start`, or 0.
int32_t Digits(const uint8_t* text, int32_t start, int32_t end, int32_t letter_class);

}  // namespace zolpdsvg

extern "C" {
// The "$LOGVS" function table for the host: operation 1 its header, 2 the
// table of `logvs` and `logvsr`; other operations null.
void* uwflogvs(int32_t operation);
}
