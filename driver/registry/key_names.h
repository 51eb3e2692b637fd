// The registry keys and key names the driver reads its settings under,
// written once for every reader.
#pragma once

namespace zolpdsvg {

inline constexpr char kPrinting[] = "CORE\\PRINTING";
inline constexpr char kPrinters[] = "CORE\\PRINTING\\PRINTERS";
inline constexpr char kFreetype[] = "CORE\\PRINTING\\FREETYPE";
// Under a printer's key.
inline constexpr char kDefaultSettings[] = "DEFAULT SETTINGS";
inline constexpr char kPrinterFonts[] = "PRINTER SETUP\\FONTS";

}  // namespace zolpdsvg
