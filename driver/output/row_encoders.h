// Image row encoders: one row of raster bytes compressed in the forms the
// compression keywords RUNLENGTH (1), PACKBITS (2) and DELTAROW (3) name.
//
// A row is `n` bytes, read and never changed. The destination is the
// caller's, with room for at least n bytes and at least 2; no encoder writes
// more than that. Each encoder returns the length of the encoded row, or 0
// when the row was not encoded because its encoded form would not be short
// enough (the destination's contents are then undefined).
//
// Nothing in the module calls them; they are kept for raster output.
#pragma once

#include <cstdint>

namespace zolpdsvg {

// Run-length pairs: for each run of equal bytes, the number of repeats beyond
// the first (0 to 255) and the byte; longer runs are cut into runs of 256.
// Gives up (0) when a pair ending a run brings the output to n - 2 bytes or
// more. A row of one byte gives the two bytes 0 and that byte.
int32_t yugprle(const uint8_t* row, uint8_t* destination, int32_t n);

// PackBits: literal packets (header 0..127, then header + 1 bytes) and repeat
// packets (header -1..-127, then one byte standing 1 - header times). Gives up
// (0) when a packet would not keep the output below n - 2 bytes; the row's
// last packet, when it is a repeat or a literal of one byte, is not held to
// that.
int32_t yugppck(const uint8_t* row, uint8_t* destination, int32_t n);

// Delta row against the seed row (the previous row as the receiver holds it,
// n bytes): each run of bytes that differ from the seed becomes commands of up
// to 8 replacement bytes (see yugpcmd), each followed by its bytes. The seed
// row is brought up to date run by run. Gives 0 when the output would exceed
// n bytes, when every byte differs (the seed then equals the row), and for a
// row equal to its seed row; after an early 0 the seed row holds the new
// bytes up to the run at which the encoder stopped.
int32_t yugpdrc(const uint8_t* row, uint8_t* destination, uint8_t* seed, int32_t n);

// One delta-row command for `count` replacement bytes (0 counts as 1; 1 to 8
// fit) at `offset` bytes after the previous run: a byte with count - 1 in its
// top three bits and min(offset, 31) in its low five, then, for an offset of
// 31 or more, bytes of 255 while the rest offset - 31 is at least 255 and one
// byte with what is left. Returns the number of bytes; writes them only when
// `write` is 1.
int32_t yugpcmd(uint8_t* destination, int32_t count, int32_t offset, int32_t write);

}  // namespace zolpdsvg
