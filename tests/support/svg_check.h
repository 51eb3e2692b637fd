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

// The text a deflate stream holds. `window_bits` as zlib's inflateInit2
// takes them: 15 + 16 a GZIP wrapper, 15 a ZLIB one, 15 + 32 either. Sets
// `error` empty when the stream ends soundly with nothing after it, else to
// what is wrong (the text then holds what came out before).
std::string inflated(const std::string& data, int window_bits, std::string* error);

}  // namespace zoltest

// Asserts that a produced SVG text is sound.
#define EXPECT_SVG_SOUND(text) EXPECT_EQ(::zoltest::svg_error(text), "")
#define ASSERT_SVG_SOUND(text) ASSERT_EQ(::zoltest::svg_error(text), "")
