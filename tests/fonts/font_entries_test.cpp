// The font entries reached through the device entry vector of the loaded
// module, on a device without an open document.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "host/fonts.h"

namespace zoltest {
namespace {

class FontEntries : public ModuleFixture {};

TEST_F(FontEntries, WithoutADocumentTheyAnswerSoundly) {
  constexpr int32_t kNoDocument = static_cast<int32_t>(0x80000000);
  // Font information: the built-in defaults.
  zolhost::FontQueryInfo info{};
  EXPECT_EQ(dev().yugdqft(handle(), nullptr, &info), kNoDocument);
  zolhost::FontDescriptor answered{};
  std::memcpy(&answered, info.descriptor, sizeof info.descriptor);
  EXPECT_EQ(answered.size, 120);
  EXPECT_EQ(answered.family, 2);
  // Requests, measurements and character metrics need the document.
  zolhost::FontDescriptor request = zolhost::default_font_request();
  zolhost::SvgFontRecord* font = nullptr;
  EXPECT_EQ(dev().yugdgtf(handle(), &font, &request), kNoDocument);
  EXPECT_EQ(font, nullptr);
  zolhost::TextExtent extent{};
  const uint8_t text[] = "abc";
  EXPECT_EQ(dev().yugdtxs(handle(), nullptr, text, 3, &extent), kNoDocument);
  zolhost::TextBox box{};
  EXPECT_EQ(dev().yugqtbp(handle(), nullptr, text, 3, &box), kNoDocument);
  zolhost::CharMetrics metrics{};
  EXPECT_EQ(dev().yugdqch(handle(), nullptr, text, &metrics), kNoDocument);
  EXPECT_EQ(dev().yugdfrf(handle(), nullptr), 0);
  // The printer font table needs only the registry: the "SVG" printer's
  // three typefaces, each in three styles (regular, italic and oblique,
  // one face serving the two slanted ones) and two weights.
  zolhost::FontTable* table = nullptr;
  zolhost::FontDescriptor filter{};
  filter.family = filter.width = filter.style = filter.weight = filter.charset_id = -1;
  EXPECT_EQ(dev().yugdgft(handle(), &table, &filter), 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->name_count, 18);
  EXPECT_EQ(dev().yugdfft(handle(), table), 0);
  EXPECT_EQ(dev().yugdfft(handle(), nullptr), 0);
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
