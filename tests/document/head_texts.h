// The exact texts of document heads: declarations, document types and root
// element pieces for each version, and the table of versions.
#pragma once

#include <cstdint>
#include <string>

namespace zoltest {

inline const std::string kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n";
inline const std::string kType10 =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\"\r\n"
    "     \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\" [\r\n"
    "<!ATTLIST svg baseProfile CDATA #IMPLIED>\r\n"
    "]>\r\n";
inline const std::string kType11 =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\r\n"
    "     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n";
inline const std::string kTypeBasic =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG Basic 1.1//EN\"\r\n"
    "     \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd\">\r\n";
inline const std::string kRoot =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xml:space=\"preserve\" onload='Init(evt)'";
inline const std::string kFull = " baseProfile=\"full\"";
inline const std::string kTiny = " baseProfile=\"tiny\"";
inline const std::string kBasic = " baseProfile=\"basic\"";
inline const std::string k10 = " version=\"1.0\"";
inline const std::string k11 = " version=\"1.1\"";
inline const std::string k12 = " version=\"1.2\"";
// The rest of a head without options or flags, on a device of 800 x 600.
inline const std::string kPlainEnd = " viewBox=\"0 0 800 600\">\r\n<g id=\"Page1\">\r\n";
inline const std::string kEnd = "</g></svg>";

struct VersionCase {
  int32_t version;
  std::string type;     // document type lines (with DTD on)
  std::string attributes;
  int32_t column;       // after the declarations
  bool valid;           // a document type Debian ships, which the head must satisfy
};

// SVG 1.2 and the Tiny versions have no document type a document satisfies.
inline const VersionCase kVersions[] = {
    {0, kType10, k10 + kFull, 155, true},   {1, kType11, k11 + kFull, 155, true},
    {2, "", k12 + kFull, 155, false},       {3, "", k11 + kTiny, 155, false},
    {4, "", k12 + kTiny, 155, false},       {5, kTypeBasic, k11 + kBasic, 156, true},
    {6, kType10, k10 + kFull, 155, true},   {-1, kType10, k10 + kFull, 155, true},
};

}  // namespace zoltest
