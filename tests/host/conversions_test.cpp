// The substitute host's one-call conversions: between two encodings
// (wztxcod) and from the session's encoding (wzsxcvt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "host_transcoders.h"

namespace zoltest {
namespace {

// Pastes one name into both the function type and the service slot, so the cast cannot drift from
// the routine fetched; it needs `host()` in scope.
#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

class HostConversions : public HostFixture {};

TEST_F(HostConversions, BetweenTwoEncodings) {
  // "a\xFF" and "b" are separate literals because b is a hex digit and would otherwise extend the
  // escape.
  const struct {
    std::string text;
    int32_t from, to, room;
    int32_t status;
    std::string out;
  } cases[] = {
      {"Caf\xE9", 29, 20, 16, 0, "Caf\xC3\xA9"},
      {"Caf\xC3\xA9", 20, 29, 16, 0, "Caf\xE9"},
      {"\xE2\x82\xAC!", 20, 29, 16, zolhost::kTranscodeSubstituted, "?!"},
      {"abc", 20, 20, 2, zolhost::kTranscodeNoRoom, "ab"},
      {"a\xFF" "b", 20, 20, 16, zolhost::kTranscodeInvalidInput, "a"},
      {"abc", 20, 999, 16, zolhost::kTranscoderUnavailable, ""},
      {"", 29, 20, 16, 0, ""},
  };
  auto* wztxcod = HOST_CALL(wztxcod);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Larger than the biggest room (16), so the byte just past the room exists and still holds '#'
    // unless overrun.
    std::vector<char> out(64, '#');
    // Goes in as the room and comes back as the bytes written: 2 for "abc" with room 2.
    int32_t count = c.room;
    EXPECT_EQ(wztxcod(c.text.data(), static_cast<int32_t>(c.text.size()), c.from, out.data(), &count, c.to, 0),
              c.status);
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(count)), c.out);
    EXPECT_EQ(out[static_cast<size_t>(c.room)], '#') << "written past the room";
  }
}

TEST_F(HostConversions, FromTheSessionEncoding) {
  auto* wzsxcvt = HOST_CALL(wzsxcvt);
  char out[16] = {};
  EXPECT_EQ(wzsxcvt("\xC3\xA9t\xC3\xA9", 5, out, 16, -1, 20, 0), 5);
  EXPECT_EQ(std::string(out, 5), "\xC3\xA9t\xC3\xA9");
  // C3 opens a two-byte character, so alone it gives a negative status, not a count.
  EXPECT_LT(wzsxcvt("\xC3", 1, out, 16, -1, 20, 0), 0) << "a cut character";
  EXPECT_EQ(wzsxcvt("abcdef", 6, out, 4, -1, 20, 0), 4) << "cut to the room";
  EXPECT_EQ(std::string(out, 4), "abcd");
  // 2 + 2 bytes fit; the three-byte character would need 7, so the fifth byte goes unused.
  EXPECT_EQ(wzsxcvt("ab\xC3\xA9\xE2\x82\xAC", 7, out, 5, -1, 20, 0), 4) << "cut after the last whole character";
  EXPECT_EQ(std::string(out, 4), "ab\xC3\xA9");
  // From here E9 is one whole character that grows to two bytes: 3 in, 5 out.
  host().set_session_encoding(29);
  EXPECT_EQ(wzsxcvt("\xE9t\xE9", 3, out, 16, -1, 20, 0), 5);
  EXPECT_EQ(std::string(out, 5), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace zoltest
