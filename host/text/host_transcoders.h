// The substitute host's transcoders and held messages, as tests and the
// command see them.
//
// Transcoders (`wztxtri` makes one between two encodings, `wztxtrt` ends
// it) convert between UTF-8 (20), the font engine's 16-bit units in the
// machine's byte order (24), Latin-1 (29), Windows-1252 (62: Latin-1 with
// printable characters in 0x80-0x9F, five of which are undefined) and the
// symbol encoding (171, one byte a character, byte value = code). Any other
// pair cannot be made.
// A transcoder's routine (transcoder, text, length, output, &room/produced)
// answers 0; kTranscodeSubstituted (a warning) when characters the target
// cannot hold were replaced (U+FFFD in 16-bit units, '?' in a single-byte
// encoding); kTranscodeInvalidInput when the text holds a byte sequence
// that is no character (the output holds what came before it);
// kTranscodeNoRoom when the output is full (the output holds what fitted);
// kTranscodeBadObject for an object that is no live transcoder. Tests can
// make a conversion answer any status (`inject_transcoder_answer`).
//
// Held messages: `wrmksub` makes a message object of a text, `wrholds`
// issues it (the host records it with component kHeldMessage and the
// severity as its number) and releases it. `ypmrstr` (also `xpmrstr`)
// formats catalogued messages of catalogs 2 (files) and 756 (font engine).
#pragma once

#include <cstdint>
#include <string>

#include "host/status.h"
#include "host_encodings.h"

namespace zolhost {

class Host;

// The transcoders' statuses are in host/status.h (kTranscode...).

// The host's identifiers of the encodings its transcoders know (a user
// names them: encoding_by_name, host_encodings.h).
constexpr int32_t kEncodingEngineUnits = 24;
constexpr int32_t kEncodingWindows1252 = 62;
constexpr int32_t kEncodingSymbol = 171;

// Transcoders made and not yet ended.
int64_t open_transcoder_count(Host& host);
// The nth transcoder creation from now fails (1 = the next); 0 turns it off.
void fail_transcoder_creation(Host& host, int64_t nth);
// The next conversion by a transcoder (one call of its routine) converts as
// usual, then answers `status`; with `produced` 0 or more it reports that
// many bytes produced instead (held to the room; bytes past what was
// converted are left as the output had them). Any status may be given:
// kOutOfMemory and kTranscodeBadObject too.
void inject_transcoder_answer(Host& host, int32_t status, int64_t produced = -1);

// The component under which held messages are recorded.
constexpr int32_t kHeldMessage = -1;
// Message objects made and not yet issued.
int64_t unissued_message_count(Host& host);

}  // namespace zolhost
