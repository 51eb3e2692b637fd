// The document's font engine: the library, its faces, engine error messages
// and the embedding permission of a face.
//
// Each open document has one engine instance (`FontEngine`), made by
// `yugftopen` and destroyed by `yugftclose`, together with the device's
// font transcoder (host text -> the engine's 16-bit codes, encoding 24).
// Faces are opened from the font registry by `yugftgetface`. The engine
// keeps one face per font file and face index (`EngineFace`), whatever
// number of fonts of whatever sizes use it: an open of a face already open
// hands it out again, and each open is released by `yugftdoneface`; the
// last release closes the face, its stream and its host file. A font sizes
// the face with `yugftsetsize`, and its glyph cache sets the face to the
// font's size again before each glyph it loads when another font set
// another (glyph_cache.h): the engine's answers for a glyph at a size do
// not depend on what was loaded before at other sizes. What remains open
// goes when the engine is closed.
//
// Every engine status goes through `yugftmsg`: a status whose low byte is 0,
// or a negative one, is no failure; any other issues one held message
// (catalog 756) and becomes kFontEngine (0x80000805), but the engine's "out
// of memory" (0x40) becomes kOutOfMemory: a face or glyph that could not be
// had for want of memory is never replaced by another one.
//
// The font engine interface, header by header:
//   font_engine.h          this one: engine, faces, messages, embedding
//   registry/font_alias.h  a typeface's engine-font key name ("<ttf> Name")
//   glyph_cache.h          glyph nodes of one face at one size
//   engine_codes.h         host text to the engine's 16-bit codes
//   outline_flatten.h      glyph outlines as straight segments
//   engine_host.h          the engine's memory and file stream on host services
//
// A typical use: yugftopen at the document's opening; per font,
// yugftgetface, yugftembed, yugftsetsize (status through yugftmsg),
// yugftcinit; per text, yugftse2fe into the device record's buffer, then
// yugftcload for each code; as a font goes, yugftcfree for its cache, then
// yugftdoneface; at the end yugftclose.
#pragma once

#include <cstdint>

#include "fonts/engine_host.h"
#include "fonts/engine_codes.h"
#include "registry/font_alias.h"

namespace zolpdsvg {

struct GlyphCache;

// The character size a face is set to: the height in 26.6 points and the
// resolutions in dots per inch that FT_Set_Char_Size takes (the width
// follows the height). A height of 0 is no size known.
struct FaceSize {
  FT_F26Dot6 height;
  FT_UInt horizontal;
  FT_UInt vertical;
};
inline bool operator==(const FaceSize& a, const FaceSize& b) {
  return a.height == b.height && a.horizontal == b.horizontal && a.vertical == b.vertical;
}

// One open face of an engine and what its users share: the face's own
// `generic.data` points to it. Every block comes from the engine's pool.
struct EngineFace {
  EngineFace* next;         // the engine's faces
  FT_Face face;
  FT_Stream stream;         // the face's stream record
  char* file_name;          // the font file, NUL-terminated
  int64_t face_index;
  int64_t users;            // opens not yet released
  FaceSize size;            // what the face is set to now (height 0: not known)
  GlyphCache* slot_cache;   // the cache whose glyph the face's slot holds, or null
};

// The handle of a document's engine instance: the memory handle of the
// instance's memory object, which also holds the engine library
// (`engine->library`, an FT_Library) and the task it works for
// (`engine->task`). The driver control block keeps it as its font library.
using FontEngine = FontMemoryHandle;

// The host's identifier of the encoding in which the engine takes codes
// (16-bit units in the machine's byte order).
constexpr int32_t kEngineEncoding = 24;

// Opens the engine for the task. With `engine_slot`, makes the memory
// object and the library with the engine's default modules; a failure
// (also one refused allocation while the modules are registered) issues
// the "FT_Init_FreeType" message, leaves the slot null and returns
// kFontEngine (kOutOfMemory when memory was refused) without making the
// transcoder. With `transcoder_slot`, and when the host text encoding is
// not 24, makes the transcoder host text -> 24 into it (a failing creation
// leaves the slot null and is not reported). Either slot may be null. 0,
// kFontEngine or kOutOfMemory.
int32_t yugftopen(zolhost::TaskEnvironment* task, zolhost::Converter** transcoder_slot, FontEngine** engine_slot);
// Ends the transcoder and destroys the engine (every face still open, its
// stream and host file, then its memory object) for those not null.
void yugftclose(zolhost::Converter* transcoder, FontEngine* engine);
// The module's verdict on an engine status (see the header comment).
// `routine` names the engine call that gave it, in the message.
int32_t yugftmsg(const char* routine, zolhost::TaskEnvironment* task, int32_t status);

// Opens the face of an engine typeface and font code. A name that does not
// begin with "<" is first mapped in place to its engine-font key ("<ttf>
// Name", through `yugftalias`; a name that has no key, or whose key name
// would not fit the record, stays as it was). The face is then the one the
// code key of "CORE\PRINTING\FREETYPE\FONTS\<name>" names (yugftcodeface).
// Returns 0 with the face in `face_slot` (the engine's face of that file
// and face index when one is open, now with one more user: each open is
// released by `yugftdoneface`); the registry's status (no message) when
// the typeface or its code key does not exist or no file name can be made;
// kFontEngine (with the "FT_New_Face" message) when the engine cannot open
// the face, a negative face index included (kOutOfMemory, with the
// message, when it ran out of memory: also when the pool refused a block
// while the engine tried).
int32_t yugftgetface(zolhost::TaskEnvironment* task, CountedName* name, const char* font_code, FontEngine* engine,
                     FT_Face* face_slot);
// Opens the face that the code key "CODE\<font code>" (the whole code, of
// whatever kind) of an open typeface key names: its "Face Index" (0 when
// absent) and "File", or "Path" (else host option 4209), "Name" and "Type"
// from which the file name is made. The typeface key may be an engine
// font's or a printer's own (PRINTER SETUP\FONTS). The file is read through
// the host's file services only. Statuses as yugftgetface's.
int32_t yugftcodeface(zolhost::TaskEnvironment* task, zolhost::RegistryKey typeface, const char* font_code, FontEngine* engine,
                      FT_Face* face_slot);
// Makes the font file name from the code key's "Path" (else host option
// 4209), "Name" and "Type" (8 characters, blank padded) with the host's
// `yxname`. On entry `*length` is the room of `output`; on 0 the name is in
// `output` and its length in `*length`. Otherwise the failing status.
int32_t MakeFontFileName(zolhost::TaskEnvironment* task, zolhost::RegistryKey code_key, char* output, int32_t* length);
// Releases one open of a face of an engine: the last closes the face, its
// stream and host file and returns their blocks to the engine's pool. The
// glyph caches of the face go before its last release. Null, or a face of
// another library, does nothing.
void yugftdoneface(FT_Face face);
// The shared block of a face of an engine, or null (null, or a face of
// another library).
EngineFace* engine_face(FT_Face face);
// Sets the character size of a face (FT_Set_Char_Size) and, for a face of
// an engine, notes it as what the face is set to (no size known when the
// engine refused it). The engine's status.
FT_Error yugftsetsize(FT_Face face, const FaceSize& size);
// Sets the face of an engine to `size` again when it is set to another;
// nothing for a size of height 0. The engine's status.
FT_Error face_take_size(EngineFace* shared, const FaceSize& size);

// The engine load flags that "CORE\PRINTING\FREETYPE\GLYPH LOAD FLAGS"
// sets (one non-zero 4-byte integer value per flag); 0 without the key.
uint16_t yugftgetldflags(zolhost::TaskEnvironment* task);
// 1 when the face may be embedded in a document, 0 when not: only a
// TrueType face whose OS/2 embedding flags, masked with 0x0E, are exactly
// 2 (restricted licence) is not.
int32_t yugftembed(FT_Face face);

// The task of the engine instance a face belongs to, or null for a face of
// another library.
zolhost::TaskEnvironment* face_task(FT_Face face);

}  // namespace zolpdsvg
