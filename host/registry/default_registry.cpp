// The built-in default registry: one printer, "SVG", that writes an SVG
// document to the device's output file, and the fonts it draws with.
#include "host_registry.h"

namespace zolhost {

namespace {

// Holds the registry that every Registry starts from, as text compiled into the program, and tells
// which Debian package supplies a given font file. The text leaves through default_registry_text;
// Registry::default_tree parses it once and shares the resulting tree until a registry needs to
// change it. A text that does not parse makes default_tree throw std::logic_error, so a slip in an
// edit here shows at run time, not when compiling. The order of lines matters: a value belongs to
// the key line last read above it, so a new key must not be put between a key and its values. The
// raw string keeps each backslash of a path as a single character.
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
# The tooltip text (and the button bar's) in an installed family: a
# document names no alias as its font family.
Tooltip font-family = "DejaVu Sans Mono"
[CORE\PRINTING\PRINTERS\SVG\DEFAULT SETTINGS]
Resolution = "96 DPI"
Font Typeface = "ZOL Monospace"
Font Weight = "Normal"
Font Style = "Regular"
Font Character Set = "Western"
Font Size = 12.0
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

# The "SVG" printer's fonts, as its font table lists them: the font
# engine's DejaVu typefaces under their engine key names, so that a request
# naming one resolves as it does without this list.
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 2
Width = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans Mono\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 3
Width = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans Mono\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans Mono\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Sans Mono\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Serif\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 1
Width = 2
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Serif\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Serif\STYLES]
Regular = 1
Italic = 2
Oblique = 3
[CORE\PRINTING\PRINTERS\SVG\PRINTER SETUP\FONTS\<ttf> DejaVu Serif\CHARACTER SETS\Western]
ID = 1

# ------------------------------------------------------------------ fonts
# The font engine's fonts. Each typeface key holds its ATTRIBUTES (the kind
# of its font codes, "Type" 0: style and weight), the WEIGHTS and STYLES it
# offers, its CHARACTER SETS and one CODE sub-key per variant: style digit
# (1 regular, 2 italic, 3 oblique) and two weight digits (04 normal, 09
# bold). As in CSS, a family without an italic face offers its oblique one
# where italic is asked, and one without an oblique face its italic one. The DejaVu files are named without a folder: the folder is the
# host's font directory (system option 4209).
[CORE\PRINTING\FREETYPE]
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 2
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\104]
Name = "DejaVuSans"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\109]
Name = "DejaVuSans-Bold"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\304]
Name = "DejaVuSans-Oblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\309]
Name = "DejaVuSans-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\204]
Name = "DejaVuSans-Oblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans\CODE\209]
Name = "DejaVuSans-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 2
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\WEIGHTS]
Bold = 9
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\CODE\109]
Name = "DejaVuSans-Bold"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\CODE\309]
Name = "DejaVuSans-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Bold\CODE\209]
Name = "DejaVuSans-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 3
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\104]
Name = "DejaVuSansMono"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\109]
Name = "DejaVuSansMono-Bold"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\304]
Name = "DejaVuSansMono-Oblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\309]
Name = "DejaVuSansMono-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\204]
Name = "DejaVuSansMono-Oblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono\CODE\209]
Name = "DejaVuSansMono-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 3
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\WEIGHTS]
Bold = 9
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\STYLES]
Regular = 1
Oblique = 3
Italic = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\CODE\109]
Name = "DejaVuSansMono-Bold"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\CODE\309]
Name = "DejaVuSansMono-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans Mono Bold\CODE\209]
Name = "DejaVuSansMono-BoldOblique"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 1
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\WEIGHTS]
Normal = 4
Bold = 9
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\STYLES]
Regular = 1
Italic = 2
Oblique = 3
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\104]
Name = "DejaVuSerif"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\109]
Name = "DejaVuSerif-Bold"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\204]
Name = "DejaVuSerif-Italic"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\209]
Name = "DejaVuSerif-BoldItalic"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\304]
Name = "DejaVuSerif-Italic"
Type = "ttf"
[CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Serif\CODE\309]
Name = "DejaVuSerif-BoldItalic"
Type = "ttf"
# A Type 1 face and the two faces of a TrueType collection.
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\ATTRIBUTES]
Type = 0
Format = "Type 1"
Family = 2
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\WEIGHTS]
Normal = 4
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\STYLES]
Regular = 1
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<at1> Nimbus Sans\CODE\104]
File = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 2
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\WEIGHTS]
Normal = 4
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\STYLES]
Regular = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei\CODE\104]
File = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
Face Index = 0
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\ATTRIBUTES]
Type = 0
Format = "TrueType"
Family = 3
Width = 2
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\WEIGHTS]
Normal = 4
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\STYLES]
Regular = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\CHARACTER SETS\Western]
ID = 1
[CORE\PRINTING\FREETYPE\FONTS\<ttf> WenQuanYi Micro Hei Mono\CODE\104]
File = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
Face Index = 1
# The built-in families: "ZOL Monospace" (every device can fall back on
# it), "ZOL Monospace Bold" (the tooltip text), "ZOL Sans" and "ZOL Serif".
# The aliases without a group serve every kind of look-up; the group
# "FREETYPE" serves the font resolution and the default font.
[CORE\PRINTING\ALIAS\FONTS]
ZOL Monospace = "<ttf> DejaVu Sans Mono"
ZOL Monospace Bold = "<ttf> DejaVu Sans Mono Bold"
[CORE\PRINTING\ALIAS\FONTS\FREETYPE]
ZOL Monospace = "<ttf> DejaVu Sans Mono"
ZOL Monospace Bold = "<ttf> DejaVu Sans Mono Bold"
ZOL Sans = "<ttf> DejaVu Sans"
ZOL Serif = "<ttf> DejaVu Serif"
# Indirect names: "<Sans>" in a font request stands for the value here.
[QDR\FONTS]
Sans = "DejaVu Sans"
Serif = "DejaVu Serif"
Monospace = "DejaVu Sans Mono"
# The "SVG" printer's family table: the standard families by name, and
# face names. (Its default font is in its DEFAULT SETTINGS above.)
[CORE\PRINTING\PRINTERS\SVG\ADVANCED\FONT FAMILIES]
Times = "<ttf> DejaVu Serif"
Helvetica = "<ttf> DejaVu Sans"
Courier = "<ttf> DejaVu Sans Mono"
AvantGardeGothic = "<ttf> DejaVu Sans"
ZOL Monospace = "<ttf> DejaVu Sans Mono"
ZOL Sans = "<ttf> DejaVu Sans"
ZOL Serif = "<ttf> DejaVu Serif"
)REG";

// The Debian package that installs each face file the registry above names,
// by the file's name: a DejaVu face's file is looked for in the host's font
// directory, wherever that points.
struct FacePackage {
  // The bare file name with its extension and no folder. The DejaVu CODE keys above hold the two
  // parts apart, Name "DejaVuSans-Bold" and Type "ttf", and the row here holds them joined as
  // "DejaVuSans-Bold.ttf". The other faces have a full path under File, of which only the part
  // after the last slash belongs here; a row with a folder in it could never match, since
  // face_file_package strips the folder before it compares.
  const char* file;
  // The package name as face_file_package hands it out. It points to a string literal, so it stays
  // valid for the whole run and a caller must not free it.
  const char* package;
};
// One row for each distinct file, not for each CODE key: the six codes of "DejaVu Sans" name only
// four files, because 204 and 304 share the oblique one and 209 and 309 the bold oblique one. The
// two WenQuanYi faces likewise share one row, as they differ only in their Face Index within the
// same collection. The upright DejaVu files and the slanted ones come from two different packages.
// A file newly named in the registry text needs a row here too, or the look-up answers null for
// it; nothing checks the two lists against each other.
constexpr FacePackage kFacePackages[] = {
    {"DejaVuSans.ttf", "fonts-dejavu-core"},
    {"DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
    {"DejaVuSansMono.ttf", "fonts-dejavu-core"},
    {"DejaVuSansMono-Bold.ttf", "fonts-dejavu-core"},
    {"DejaVuSerif.ttf", "fonts-dejavu-core"},
    {"DejaVuSerif-Bold.ttf", "fonts-dejavu-core"},
    {"DejaVuSans-Oblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSans-BoldOblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSansMono-Oblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSansMono-BoldOblique.ttf", "fonts-dejavu-extra"},
    {"DejaVuSerif-Italic.ttf", "fonts-dejavu-extra"},
    {"DejaVuSerif-BoldItalic.ttf", "fonts-dejavu-extra"},
    {"NimbusSans-Regular.t1", "fonts-urw-base35"},
    {"wqy-microhei.ttc", "fonts-wqy-microhei"},
};

}  // namespace

// The array itself is visible only within this source file, so other code reaches it through this
// pointer. It points to static storage: the caller neither frees it nor has to copy it to keep it.
// The text ends at its terminating zero, so it must hold no zero byte inside, or a reader that
// builds a std::string from the pointer, as the call to Registry::load does, would get only the
// first part.
const char* default_registry_text() { return kDefaultRegistry; }

// Finds the package by the last part of the path alone, so the same file name gets the same answer
// in whatever folder it is looked for. The disk is never touched: the answer says which package to
// install, not whether the file is there, and so it also serves for a file that could not be
// found. The result is a pointer into the table's literals, or null for a name the table does not
// hold, which a caller must test before using it as text.
const char* face_file_package(const std::string& path) {
  // Only the forward slash parts folders here; a backslash, which parts the keys of a registry
  // path, counts as an ordinary character of the file name.
  const size_t slash = path.rfind('/');
  // A path without a slash is already a bare name and is taken whole. For
  // "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc" the last slash is at 29, so the name starts
  // at 30 and is "wqy-microhei.ttc". A path that ends in a slash gives an empty name, since substr
  // may start exactly at the end of a string, and an empty name matches no row.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The std::string on the left makes this a comparison of the characters, not of two pointers.
  // Unlike the names of registry keys and values, it heeds case: "dejavusans.ttf" does not find
  // "DejaVuSans.ttf". The first matching row answers, so a second row for the same file would have
  // no effect. With so few rows a plain search from the top is enough.
  for (const FacePackage& face : kFacePackages)
    if (name == face.file) return face.package;
  // Reached for an empty path, a folder, or a font file that the built-in registry does not name,
  // such as one from a registry file loaded by the user.
  return nullptr;
}

}  // namespace zolhost
