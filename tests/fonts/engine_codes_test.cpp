// Host text to the engine's 16-bit codes: the device's transcoder, the
// buffer kept by the device record, widening of single-byte codes, and the
// statuses that come with or without a result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding/pool_memory.h"
#include "case_names.h"
#include "font_fixture.h"
#include "fonts/engine_codes.h"

namespace zoltest {
namespace {

using zolhost::kOutOfMemory;

// A transcoder of the test's own: gives `output` (reporting `reported`
// bytes, or its size) and `status`, and remembers the room offered.
struct Spy {
  std::vector<uint8_t> output;
  int64_t reported = -1;
  int32_t status = 0;
  int64_t offered = -1;
  int calls = 0;
};
Spy* g_spy = nullptr;

int32_t spy_routine(zolhost::Converter*, const uint8_t*, int32_t, uint8_t* out, int64_t* room) {
  g_spy->offered = *room;
  ++g_spy->calls;
  const size_t n = g_spy->output.size() < static_cast<size_t>(*room) ? g_spy->output.size() : static_cast<size_t>(*room);
  if (n > 0) std::memcpy(out, g_spy->output.data(), n);
  *room = g_spy->reported >= 0 ? g_spy->reported : static_cast<int64_t>(n);
  return g_spy->status;
}

class EngineCodes : public FontFixture {
 protected:
  EngineCodes() { g_spy = &spy_; }
  ~EngineCodes() override {
    if (record()->unicode_buffer != nullptr) zolpdsvg::free_block(env()->pool, record()->unicode_buffer);
    if (record()->font_transcoder != nullptr) zolpdsvg::yugftclose(record()->font_transcoder, nullptr);
    g_spy = nullptr;
  }

  // Converts through `transcoder`; the status, and the units in `units_`.
  int32_t convert(const std::string& text, zolhost::Converter* transcoder) {
    units_ptr_ = reinterpret_cast<const uint16_t*>(&spy_);  // "no result" leaves this
    units_len_ = -7;
    const int32_t status = zolpdsvg::yugftse2fe(env(), transcoder, &record()->unicode_buffer,
                                                &record()->unicode_buffer_size,
                                                reinterpret_cast<const uint8_t*>(text.data()),
                                                static_cast<int32_t>(text.size()), &units_ptr_, &units_len_);
    return status;
  }
  bool no_result() const { return units_ptr_ == reinterpret_cast<const uint16_t*>(&spy_) && units_len_ == -7; }
  std::vector<uint16_t> units() const {
    if (no_result()) return {};
    std::vector<uint16_t> out(static_cast<size_t>(units_len_ / 2));
    if (!out.empty()) std::memcpy(out.data(), units_ptr_, out.size() * 2);
    return out;
  }
  zolhost::Converter* engine_transcoder() {
    EXPECT_EQ(zolpdsvg::yugftopen(env(), &record()->font_transcoder, nullptr), 0);
    return record()->font_transcoder;
  }
  // The host's encoding for character typing, which the conversion asks about.
  void set_typing_encoding(int32_t id) { host().anchor()->encodings->encoding_id = id; }

  Spy spy_;
  zolhost::Converter spy_transcoder_{&spy_routine};
  const uint16_t* units_ptr_ = nullptr;
  int32_t units_len_ = 0;
};

struct TextCase {
  const char* name;
  int32_t session;  // host text encoding
  int32_t typing;   // the host's character-typing encoding
  std::string text;
  int32_t status;
  std::vector<uint16_t> units;
};

class HostText : public EngineCodes, public ::testing::WithParamInterface<TextCase> {};

TEST_P(HostText, ReachesTheEngineAsItsCodePoints) {
  const TextCase& c = GetParam();
  host().set_session_encoding(c.session);
  set_typing_encoding(c.typing);
  EXPECT_EQ(convert(c.text, engine_transcoder()), c.status);
  EXPECT_EQ(units(), c.units);
  EXPECT_EQ(units_ptr_, reinterpret_cast<const uint16_t*>(record()->unicode_buffer));
}

constexpr int32_t kUtf8 = 20;
constexpr int32_t kLatin1 = 29;

INSTANTIATE_TEST_SUITE_P(
    Fonts, HostText,
    ::testing::Values(
        TextCase{"Ascii", kUtf8, kUtf8, "abc", 0, {0x61, 0x62, 0x63}},
        TextCase{"Accent", kUtf8, kUtf8, "\xC3\xA9", 0, {0xE9}},
        TextCase{"Mixed", kUtf8, kUtf8, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", 0, {0x61, 0xE9, 0x20AC, 0x4E2D}},
        // The typing encoding single-byte while the text is UTF-8: still not widened twice.
        TextCase{"AccentSingleByteTyping", kUtf8, kLatin1, "\xC3\xA9", 0, {0xE9}},
        TextCase{"AccentsSingleByteTyping", kUtf8, kLatin1, "\xC3\xA9\xC3\xA8x", 0, {0xE9, 0xE8, 0x78}},
        TextCase{"Latin1", kLatin1, kLatin1, "\xE9t\xE9", 0, {0xE9, 0x74, 0xE9}},
        // Beyond 16 bits: replaced, with the host's warning.
        TextCase{"BeyondSixteenBits", kUtf8, kUtf8, "a\xF0\x9D\x84\x9E", zolhost::kTranscodeSubstituted,
                 {0x61, 0xFFFD}},
        // Not UTF-8: the codes before it, with the host's error.
        TextCase{"Broken", kUtf8, kUtf8, "ab\xFF" "c", zolhost::kTranscodeInvalidInput, {0x61, 0x62}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(EngineCodes, SingleByteCodesAreWidened) {
  host().set_session_encoding(kLatin1);
  set_typing_encoding(kLatin1);
  spy_.output = {0x61, 0x62, 0x63};
  EXPECT_EQ(convert("abc", &spy_transcoder_), 0);
  EXPECT_EQ(units(), (std::vector<uint16_t>{0x61, 0x62, 0x63}));
  EXPECT_EQ(units_len_, 6);
  // Two bytes for each byte of text: already 16-bit, used as they are.
  spy_.output = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00};
  EXPECT_EQ(convert("abc", &spy_transcoder_), 0);
  EXPECT_EQ(units(), (std::vector<uint16_t>{0x61, 0x62, 0x63}));
  // More bytes than the text, but not twice: no single-byte codes, never
  // widened past the buffer.
  spy_.output = {0x61, 0x00, 0x62, 0x00};
  EXPECT_EQ(convert("abc", &spy_transcoder_), 0);
  EXPECT_EQ(units(), (std::vector<uint16_t>{0x61, 0x62}));
  // A host that reports more than the room: held to the room.
  spy_.output = {0x61, 0x00};
  spy_.reported = 1000;
  EXPECT_EQ(convert("abc", &spy_transcoder_), 0);
  EXPECT_EQ(units_len_, 6);
}

TEST_F(EngineCodes, TheBufferGrowsAndIsKept) {
  spy_.output = std::vector<uint8_t>(20, 0);
  EXPECT_EQ(convert("0123456789", &spy_transcoder_), 0);
  uint8_t* buffer = record()->unicode_buffer;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(record()->unicode_buffer_size, 20);
  EXPECT_EQ(spy_.offered, 20);
  EXPECT_EQ(convert("0123", &spy_transcoder_), 0);
  EXPECT_EQ(record()->unicode_buffer, buffer);
  EXPECT_EQ(spy_.offered, 20);
  EXPECT_EQ(task().pool().live_blocks(), 1);
  EXPECT_EQ(convert(std::string(11, 'x'), &spy_transcoder_), 0);
  EXPECT_EQ(record()->unicode_buffer_size, 22);
  EXPECT_EQ(task().pool().live_blocks(), 1);
}

TEST_F(EngineCodes, AnEmptyTextOnANewDeviceMakesNothing) {
  EXPECT_EQ(convert("", &spy_transcoder_), 0);
  EXPECT_TRUE(no_result());
  EXPECT_EQ(record()->unicode_buffer, nullptr);
  EXPECT_EQ(spy_.calls, 0);
}

TEST_F(EngineCodes, WithoutATranscoder) {
  // The host's character types say 16-bit: the caller's text itself.
  const std::string text("\x41\x00\x42\x00", 4);
  EXPECT_EQ(zolpdsvg::yugftse2fe(env(), nullptr, &record()->unicode_buffer, &record()->unicode_buffer_size,
                                 reinterpret_cast<const uint8_t*>(text.data()), 4, &units_ptr_, &units_len_),
            0);
  EXPECT_EQ(reinterpret_cast<const char*>(units_ptr_), text.data());
  EXPECT_EQ(units_len_, 4);
  // Single-byte: a widened copy.
  set_typing_encoding(kLatin1);
  EXPECT_EQ(convert("\xE9z", nullptr), 0);
  EXPECT_EQ(units(), (std::vector<uint16_t>{0xE9, 0x7A}));
}

TEST_F(EngineCodes, SomeStatusesComeWithoutAResult) {
  for (int32_t status : {kOutOfMemory, zolhost::kTranscodeBadObject}) {
    spy_.status = status;
    EXPECT_EQ(convert("abc", &spy_transcoder_), status);
    EXPECT_TRUE(no_result());
  }
  spy_.status = zolhost::kTranscodeNoRoom;
  spy_.output = {0x61, 0x00};
  EXPECT_EQ(convert("abc", &spy_transcoder_), zolhost::kTranscodeNoRoom);
  EXPECT_EQ(units(), std::vector<uint16_t>{0x61});
}

TEST_F(EngineCodes, NoRoomForTheBuffer) {
  spy_.output = {0x61, 0x00};
  ASSERT_EQ(convert("a", &spy_transcoder_), 0);
  task().pool().fail_allocation(1);
  EXPECT_EQ(convert("a longer text", &spy_transcoder_), kOutOfMemory);
  EXPECT_EQ(record()->unicode_buffer, nullptr);
  EXPECT_EQ(record()->unicode_buffer_size, 0);
  EXPECT_TRUE(no_result());
  EXPECT_TRUE(pools_empty());
}

TEST_F(EngineCodes, ReorderedTextIsConvertedAndReleased) {
  host().set_session_encoding(34);  // single-byte, with right-to-left letters
  task().set_bidirectional(true);
  set_typing_encoding(34);
  const std::string text = "ab\xC1\xC2";
  EXPECT_EQ(zolpdsvg::yugftse2fev(env(), nullptr, &record()->unicode_buffer, &record()->unicode_buffer_size,
                                  reinterpret_cast<const uint8_t*>(text.data()), 4, &units_ptr_, &units_len_),
            0);
  EXPECT_EQ(units(), (std::vector<uint16_t>{0x61, 0x62, 0xC2, 0xC1}));
  // Units that would be the reordered text itself are in the buffer, which
  // outlives the reordered text.
  set_typing_encoding(kUtf8);
  EXPECT_EQ(zolpdsvg::yugftse2fev(env(), nullptr, &record()->unicode_buffer, &record()->unicode_buffer_size,
                                  reinterpret_cast<const uint8_t*>(text.data()), 4, &units_ptr_, &units_len_),
            0);
  EXPECT_EQ(units_ptr_, reinterpret_cast<const uint16_t*>(record()->unicode_buffer));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(units_ptr_), 4), "ab\xC2\xC1");
  EXPECT_EQ(task().pool().live_blocks(), 1);  // the buffer alone
}

}  // namespace
}  // namespace zoltest
