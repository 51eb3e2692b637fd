// What a host status means, as the player reports it.
#include <cinttypes>
#include <cstdio>

#include "host/status.h"
#include "player_state.h"

namespace svgplay {

using namespace zolhost;

namespace replay {

std::string hex(int32_t status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, static_cast<uint32_t>(status));
  return text;
}

}  // namespace replay

std::string status_text(int32_t status) {
  struct Row {
    int32_t status;
    const char* text;
  };
  static const Row kRows[] = {
      {kNotProvided, "not provided (the entry or host routine is not built yet)"},
      {code(0x80000000), "no document is open on the device"},
      {kOutOfMemory, "out of memory"},
      {kFontEngine, "the font engine failed"},
      {kImageWriter, "the image writer cannot be had"},
      {kImageUnsupported, "the image writer cannot write this kind or depth of image"},
      {kImageSize, "the image's sizes or counts cannot be written"},
      {kImageRequest, "the image request is incomplete or out of order"},
      {code(0x8000080D), "no image was drawn (not begun, released, or an empty part)"},
      {code(0x8000080E), "the document's image or clip numbers are used up"},
      {kRecordTooSmall, "the output record is too small"},
      {kBadTranslateKind, "no such translate table kind"},
      {kAggregateRequest, "the aggregate cannot take this request"},
      {kUnknownColor, "the colour list holds no such handle"},
      {kMethodNotFound, "the object has no such method"},
      {kTokenNotFound, "no such named token"},
      {kRegistryBufferTooSmall, "the room for a registry value is too small"},
      {kRegistryNotFound, "no such registry key or value"},
      {kFileOpen, "a file could not be opened"},
      {kFileIo, "a file could not be written or read"},
      {kOptionNotSet, "the host option is not set"},
      {kCommandFailed, "a command could not be run"},
      {kFontAttributeRequest, "no such font attribute, or too little room"},
      {kPixelBlockTransfer, "pixel block transfers are not carried out"},
  };
  for (const Row& row : kRows)
    if (row.status == status) return row.text;
  return failed(status) ? "a failure status of the host" : "a note";
}

}  // namespace svgplay
