// The writer of the document's script block.
#include "interactive/script_writer.h"

#include <cstring>

namespace zolpdsvg {

namespace {

// Room for a joined line; the longest script line is well below it.
constexpr int32_t kLineRoom = 256;
// The most parts of a numbered line.
constexpr int32_t kMostParts = 8;

}  // namespace

void script_append(SvgWriter* W, ScriptText text) { svg_append(W, text.piece); }

void script_begin(SvgWriter* W, ScriptText text) { svg_begin(W, text.piece); }

void script_integer(SvgWriter* W, int32_t value) { svg_integer(W, value); }

void script_joined(SvgWriter* W, Column column, std::initializer_list<ScriptText> parts) {
  char line[kLineRoom];
  int32_t length = 0;
  for (const ScriptText& part : parts) {
    const int32_t n = part.piece.length;
    if (n <= 0 || n > kLineRoom - length) continue;
    std::memcpy(line + length, part.piece.text, static_cast<size_t>(n));
    length += n;
  }
  if (column == Column::kSet) {
    svg_begin(W, Piece{line, length});
  } else {
    svg_append(W, line, length);
  }
}

void script_numbered(SvgWriter* W, Column column, std::initializer_list<ScriptPart> parts) {
  UnitPart units[kMostParts];
  int32_t count = 0;
  for (const ScriptPart& part : parts) {
    if (count < kMostParts) units[count++] = part.unit;
  }
  // A set line: the column counts this line alone, with no break before it.
  if (column == Column::kSet) script_reset(W);
  svg_append_numbered(W, units, count);
}

void script_root_size(SvgWriter* W, ScriptText indent, int32_t width, int32_t height) {
  if (!root_sized_by_script(W)) return;
  script_numbered(W, Column::kSet, {indent, "SVGRoot.setAttributeNS(null, 'width', '", width, "');\r\n"});
  script_numbered(W, Column::kTest, {indent, "SVGRoot.setAttributeNS(null, 'height', '", height, "');\r\n"});
}

}  // namespace zolpdsvg
