// Every variant (code key) of every engine font of the built-in default
// registry opens through the engine, by its key name and by its typeface
// name alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "font_fixture.h"

#include FT_FONT_FORMATS_H

namespace zoltest {
namespace {

class DefaultFonts : public FontFixture {};

TEST_F(DefaultFonts, EveryEngineFontOpens) {
  const zolhost::Registry::Key* fonts = zolhost::registry(host()).find("CORE\\PRINTING\\FREETYPE\\FONTS");
  ASSERT_NE(fonts, nullptr);
  std::vector<std::string> formats;
  zolpdsvg::FontEngine* engine = open_engine();
  for (const auto& font : fonts->keys) {
    SCOPED_TRACE(font->name);
    const zolhost::Registry::Key* codes = zolhost::registry(host()).find(font.get(), "CODE");
    ASSERT_NE(codes, nullptr);
    ASSERT_FALSE(codes->keys.empty());
    for (const auto& code : codes->keys) {
      SCOPED_TRACE(code->name);
      FT_Face face = nullptr;
      ASSERT_EQ(open_face(engine, font->name, &face, code->name.c_str()), 0);
      formats.push_back(FT_Get_Font_Format(face));
      // The typeface name alone finds the same key.
      const std::string typeface = font->name.substr(font->name.find("> ") + 2);
      FT_Face again = nullptr;
      ASSERT_EQ(open_face(engine, typeface, &again, code->name.c_str()), 0);
      EXPECT_STREQ(again->family_name, face->family_name);
      EXPECT_STREQ(again->style_name, face->style_name);
      EXPECT_EQ(again->face_index, face->face_index);
    }
  }
  close_engine(engine);
  EXPECT_TRUE(nothing_left());
  EXPECT_TRUE(held_messages().empty());
  // A face of each installed format.
  EXPECT_NE(std::find(formats.begin(), formats.end(), "TrueType"), formats.end());
  EXPECT_NE(std::find(formats.begin(), formats.end(), "Type 1"), formats.end());
}

}  // namespace
}  // namespace zoltest
