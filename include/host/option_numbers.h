// The host's numbered options the driver reads (the option services,
// services.def), each named once: the driver asks them by these names, and
// svgplay's checks of a run name the same numbers.
#pragma once

#include <cstdint>

namespace zolhost {

inline constexpr int32_t kOptionFontFolder = 4209;       // the folder of the faces
inline constexpr int32_t kOptionCompression = 4481;      // "Compression Enabled" as OPTION
inline constexpr int32_t kOptionJpegQuality = 4482;      // the JPEG method's level
inline constexpr int32_t kOptionDeflateLevel = 4483;     // the deflate method's level
inline constexpr int32_t kOptionFontEmbedding = 4484;    // "Font Embedding" as OPTION
inline constexpr int32_t kOptionTitle = 4508;            // the document's title
inline constexpr int32_t kOptionHeight = 4509;           // the svg element's height
inline constexpr int32_t kOptionWidth = 4510;            // its width
inline constexpr int32_t kOptionX = 4511;                // its x
inline constexpr int32_t kOptionY = 4512;                // its y
inline constexpr int32_t kOptionViewBox = 4513;          // its viewBox
inline constexpr int32_t kOptionAspectRatio = 4514;      // its preserveAspectRatio
inline constexpr int32_t kOptionControlButtons = 4530;   // "Control Buttons" as OPTION

}  // namespace zolhost
