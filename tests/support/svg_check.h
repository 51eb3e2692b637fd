// Checks that every SVG a test produces is a sound document: well-formed
// XML (libxml2, no network) and path data that follows the SVG path grammar.
#pragma once

#include <string>

namespace zoltest {

// Empty when the text is well-formed XML; else libxml2's first complaint.
std::string xml_error(const std::string& text);
// Empty when `d` follows the SVG path data grammar; else where it stops.
std::string path_data_error(const std::string& d);
// Empty when the document is well-formed and the `d` attribute of every
// path, glyph and missing-glyph element follows the grammar.
std::string svg_error(const std::string& text);

}  // namespace zoltest

// Asserts that a produced SVG text is sound.
#define EXPECT_SVG_SOUND(text) EXPECT_EQ(::zoltest::svg_error(text), "")
#define ASSERT_SVG_SOUND(text) ASSERT_EQ(::zoltest::svg_error(text), "")
