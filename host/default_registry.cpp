// The built-in default registry: one printer, "SVG", that writes an SVG
// document to the device's output file, and the fonts it draws with.
#include "host_registry.h"

namespace zolhost {

namespace {

// Holds the registry as plain text in bracketed sections, with nothing parsed here, so the
// compiler will not notice a mistyped section or value. Sections refer to each other by name:
// DEFAULT PRINTER picks PRINTERS\SVG, whose Device Type leads to the driver class, whose Protocol
// matches PROTOCOLS\None and whose Resolution matches the "96 DPI" section. A rename must
// therefore be made at both ends. For example, ZOL Monospace Bold stands for "<ttf> DejaVu Sans
// Mono Bold", whose section gives DejaVuSansMono-Bold.ttf. The raw literal keeps backslashes and
// quotes as typed, and its # lines are part of the text handed out.
const char kDefaultRegistry[] = R"REG(
# ---------------------------------------------------------------- printing
[CORE\PRINTING]
Messages = 1
Buffer Size = 4096
DEFAULT PRINTER = "SVG"

# The driver class "SVG": its record size, record type and protocol.
[CORE\PRINTING\SVG]
Buffer Size = 4096
[CORE\PRINTING\SVG\Record Type]
Default = 2
[CORE\PRINTING\SVG\Protocol]
Default = "None"

# Transfer protocols. "None" frames nothing; the output is then written in
# the session's encoding.
[CORE\PRINTING\PROTOCOLS\None]

# Paper sizes known to every printer.
[CORE\PRINTING\PAPER SIZES\Letter]
Units = "in"
Width = 8.5
Height = 11.0
[CORE\PRINTING\PAPER SIZES\A4]
Units = "mm"
Width = 210.0
Height = 297.0
[CORE\PRINTING\ALIAS\PAPER SIZES]
US Letter = "Letter"

# ------------------------------------------------------ the "SVG" printer
[CORE\PRINTING\PRINTERS\SVG\ADVANCED]
Buffer Size = 4096
Color Depth = 24
[CORE\PRINTING\PRINTERS\SVG\DEFAULT SETTINGS]
Resolution = "96 DPI"
Paper Size = "Letter"
Margin Units = "mm"
Margin Top = 0.0
Margin Bottom = 0.0
Margin Left = 0.0
Margin Right = 0.0
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\OUTPUT]
Protocol = "None"
Device Type = "SVG"
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\RESOLUTION]
Units = "in"
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\RESOLUTION\96 DPI]
Xresolution = 96.0
Yresolution = 96.0
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\PAPER SIZES]
Units = "mm"
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\PAPER SIZES\Letter\MARGINS]
Top = 0.0
Bottom = 0.0
Left = 0.0
Right = 0.0
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\PAPER SIZES\A4\MARGINS]
Top = 0.0
Bottom = 0.0
Left = 0.0
Right = 0.0

# ------------------------------------------------------------------ fonts
# The font engine's fonts (installed DejaVu files) and the built-in family
# "ZOL Monospace". The font support extends this part.
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\000]
File = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\CODE\000]
File = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\000]
File = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\CODE\000]
File = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
Face Index = 0
# A Type 1 face and the two faces of a TrueType collection.
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\CODE\000]
File = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\CODE\000]
File = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\CODE\000]
File = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
Face Index = 1
[CORE\PRINTING\ALIAS\FONTS]
ZOL Monospace = "<ttf> DejaVu Sans Mono"
ZOL Monospace Bold = "<ttf> DejaVu Sans Mono Bold"
)REG";

}  // namespace

// The array is local to this source file, so other code reaches the text through this call. It
// returns the same pointer each time, to zero-terminated constant storage that lasts as long as
// the program: a caller may keep it, but must not free or write to it. The text starts with a line
// break, because the literal opens just before one.
const char* default_registry_text() { return kDefaultRegistry; }

}  // namespace zolhost
