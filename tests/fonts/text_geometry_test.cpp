// Text box corners and host text to 16-bit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "binding/globals.h"
#include "binding/pool_memory.h"
#include "case_names.h"
#include "fixtures.h"
#include "fonts/font_engine.h"
#include "host_transcoders.h"
#include "fonts/text_geometry.h"

namespace zoltest {
namespace {

struct BoxCase {
  const char* name;
  int32_t descent, width, height;
  int64_t angle;
  std::vector<int16_t> corners;
};

class TextBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(TextBoxes, Corners) {
  const BoxCase& c = GetParam();
  const zolhost::TextExtent extent{0, c.descent, c.width};
  zolhost::TextBox box{};
  zolpdsvg::yugptxq(&extent, c.angle, c.height, &box);
  EXPECT_EQ(std::vector<int16_t>(box.corner, box.corner + 8), c.corners);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextBoxes,
    ::testing::Values(
        // A level box keeps its corners: -11 stays -11 (rounded as the
        // glyph metrics are, not toward zero).
        BoxCase{"Level", 3, 50, 14, 0, {0, -11, 0, 3, 50, 3, 50, -11}},
        BoxCase{"QuarterTurn", 3, 50, 14, 5760, {-11, 0, 3, 0, 3, -50, -11, -50}},
        BoxCase{"HalfTurn", 3, 50, 14, 11520, {0, 11, 0, -3, -50, -3, -50, 11}},
        BoxCase{"QuarterTurnBack", 3, 50, 14, -5760, {11, 0, -3, 0, -3, 50, 11, 50}},
        // An eighth of a turn: -7.07 is -7 (toward zero it was -6).
        BoxCase{"EighthTurn", 0, 10, 10, 2880, {-7, -7, 0, 0, 7, -7, 0, -14}},
        // Corners go through 16 bits before they are turned.
        BoxCase{"WiderThanSixteenBits", 0, 70000, 10, 0, {0, -10, 0, 0, 4464, 0, 4464, -10}},
        BoxCase{"ZeroExtent", 0, 0, 0, 1234567, {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

class EngineCodePaths : public HostFixture {
 protected:
  EngineCodePaths() { mcn_main(host().anchor(), host().process_anchor()); }
  ~EngineCodePaths() override {
    if (record()->unicode_buffer != nullptr) zolpdsvg::free_block(env()->pool, record()->unicode_buffer);
    if (transcoder_ != nullptr) zolpdsvg::yugftclose(transcoder_, nullptr);
    EXPECT_TRUE(pools_empty());
  }
  zolhost::Converter* transcoder() {
    if (transcoder_ == nullptr) {
      EXPECT_EQ(zolpdsvg::yugftopen(env(), &transcoder_, nullptr), 0);
    }
    return transcoder_;
  }
  // The codes of a text, and the status.
  std::vector<uint16_t> codes(zolhost::Converter* t, int32_t charset, int32_t family, const std::string& text,
                              int32_t* status, const uint16_t** where = nullptr) {
    std::vector<uint16_t> area(text.size() + 1, 0xEEEE);
    const uint16_t* out = nullptr;
    int32_t count = -1;
    *status = zolpdsvg::yugpunistr(env(), t, &record()->unicode_buffer, &record()->unicode_buffer_size, charset,
                                   family, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(area.data()), &out,
                                   &count);
    if (where != nullptr) *where = out == area.data() ? nullptr : out;
    if (*status != 0 || count <= 0) return {};
    return std::vector<uint16_t>(out, out + count / 2);
  }

 private:
  zolhost::Converter* transcoder_ = nullptr;
};

using Codes = std::vector<uint16_t>;

TEST_F(EngineCodePaths, WhichPathTheTextTakes) {
  int32_t status = -1;
  const uint16_t* where = nullptr;
  // 16-bit text is copied as it stands, into the caller's area.
  const std::string wide("A\0\xAC\x20" "B\0", 6);
  EXPECT_EQ(codes(transcoder(), 42, 2, wide, &status, &where), (Codes{0x41, 0x20AC, 0x42}));
  EXPECT_EQ(where, nullptr);
  // Without a transcoder too.
  EXPECT_EQ(codes(nullptr, 1, 2, wide, &status, &where), (Codes{0x41, 0x20AC, 0x42}));
  EXPECT_EQ(where, nullptr);
  // UTF-8 host text through the transcoder, into the device's code buffer.
  EXPECT_EQ(codes(transcoder(), 1, 2, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", &status, &where),
            (Codes{'a', 0xE9, 0x20AC, 0x4E2D}));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(where), record()->unicode_buffer);
  // A symbol font keeps the low byte of each code.
  EXPECT_EQ(codes(transcoder(), 1, 10, "A\xE2\x82\xAC", &status), (Codes{0x41, 0xAC}));
  // A character that is no character: the codes before it and a 0 code.
  EXPECT_EQ(codes(transcoder(), 1, 2, "ab\xFF" "cd", &status), (Codes{'a', 'b', 0}));
  EXPECT_EQ(status, 0);
}

TEST_F(EngineCodePaths, SymbolTextOfASingleByteSessionIsWidened) {
  host().set_session_encoding(zolhost::kEncodingLatin1);
  int32_t status = -1;
  const uint16_t* where = nullptr;
  EXPECT_EQ(codes(transcoder(), 1, 4, "A\xFF", &status, &where), (Codes{0x41, 0xFF}));
  EXPECT_EQ(where, nullptr);
  // Other text of that session goes through the transcoder.
  EXPECT_EQ(codes(transcoder(), 1, 2, "\xE9t\xE9", &status), (Codes{0xE9, 't', 0xE9}));
}

int32_t refusing_routine(zolhost::Converter*, const uint8_t*, int32_t, uint8_t*, int64_t*) {
  return zolhost::kTranscodeBadObject;
}

TEST_F(EngineCodePaths, AnUnusableTranscoderGivesOneZeroCode) {
  zolhost::Converter refusing{&refusing_routine};
  int32_t status = -1;
  EXPECT_EQ(codes(&refusing, 1, 2, "text", &status), (Codes{0}));
  EXPECT_EQ(status, 0);
}

TEST_F(EngineCodePaths, NoRoomForTheCodesIsReported) {
  transcoder();
  host().fail_any_allocation(1);
  int32_t status = 0;
  codes(transcoder(), 1, 2, "text", &status);
  EXPECT_EQ(status, zolhost::kOutOfMemory);
}

}  // namespace
}  // namespace zoltest
