// The font chain's index: the records of a request and the chain's records
// by address, in constant time.
//
// A font request (`yugpext`) takes the first record of the chain that
// serves it, and a release (`yugdfrf`) acts only on a record of the chain;
// both would otherwise walk every record the document holds. The index
// (the driver control block's `font_index`, writer/svg_dcb.h) files every
// record of the chain under keys made from the fields a request is
// matched by, so that every record a request may match shares a key with
// it:
// - each name the record answers to (its request's typeface, normalised;
//   its resolved typeface; that typeface after its "<xxx>" tag), its
//   resolved face name and, for a record made without names, its resolved
//   family, each with the character set, the reuse bit and the size (the
//   request's and the resolved one: a request matches either);
// - its address (for a release).
// A request looks under its name, its face name and its family at its own
// size, tests each record found there the way the chain's search does and
// takes the one nearest the chain's start (every record carries its place,
// `order`, in the slot). Records that share a key only by chance are
// tested and passed over like any other.
//
// The index is made from the chain once the chain holds kIndexedFonts
// records (a short chain is searched as it stands) and then follows it:
// every record appended is filed once its fields are final
// (`font_index_add`), every record unlinked is taken out
// (`font_index_unlink`, which also unlinks it), and `last` keeps the
// chain's end. Its slots come from the pool of the chain's records; when
// the pool refuses them the index is given up for the document (`unusable`)
// and the chain is searched as it stands.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/fonts.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// One slot: a record under one of its keys, with its place in the chain
// (larger is nearer the end). Null record when empty.
struct FontIndexSlot {
  uint64_t key;
  zolhost::SvgFontRecord* record;
  int64_t order;
};

// The chain is searched as it stands while it holds fewer records.
constexpr int32_t kIndexedFonts = 16;

// The work area of a normalised typeface name.
constexpr int32_t kNameArea = 256;

// A typeface name as requests compare it: blanks normalised and, for a
// name beginning with "<", a blank after the fifth character ("<ttf>Name"
// is "<ttf> Name"). Its length, 0 without a name, -1 when it does not fit
// the area.
int32_t normalised_typeface(const char* name, char* out);

// The part of an engine font's key name after its "<xxx>" and blanks, or
// null.
const char* after_engine_tag(const char* name);

// Whether the index serves the chain that begins at `first`: made from the
// chain (every record filed, `last` its end) once the chain holds
// kIndexedFonts records. False while the chain is shorter and for good once
// the pool has refused the index.
bool font_index_ready(FontIndex* index, zolhost::SvgFontRecord* first);

// Files a record of the chain under its keys, its fields final, in an index
// in use (a record already filed is filed again: callers file each once).
void font_index_add(FontIndex* index, zolhost::SvgFontRecord* record);

// Takes a record out of an index in use and out of the chain (its
// neighbours linked to each other, `last` moved back when it was the end,
// its own links cleared); the record itself is not released.
void font_index_unlink(FontIndex* index, zolhost::SvgFontRecord* record);

// Whether the index files that address as a record of the chain (a
// pointer compare only: `record` is not read).
bool font_index_holds(const FontIndex* index, const zolhost::SvgFontRecord* record);

// A record's test against a request: the chain search's (font_records.cpp).
using FontRecordTest = bool (*)(const zolhost::SvgFontRecord* record, const zolhost::FontDescriptor* request,
                                const char* name, int32_t n);

// The record nearest the chain's start that passes `test` among those
// filed under the request's keys (its normalised typeface `name` of length
// `n`, its face name, its family, each at its size), or null.
zolhost::SvgFontRecord* font_index_find(const FontIndex* index, const zolhost::FontDescriptor* request,
                                        const char* name, int32_t n, FontRecordTest test);

// Releases the slots; the index is empty (and usable) again.
void font_index_release(FontIndex* index);

}  // namespace zolpdsvg
