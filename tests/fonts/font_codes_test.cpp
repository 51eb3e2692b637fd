// Font codes: composing them, reading them back by their kind's layout,
// and choosing the closest "CODE" sub-key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "fonts/font_codes.h"
#include "fonts/text_geometry.h"

namespace zoltest {
namespace {

// Tests font codes from three sides: composing one from its parts, parsing it back, and picking
// one out of several. A code is a digit string that starts with one style digit and two weight
// digits; its kind decides which of character set (six digits), orientation (one) and size (at
// least four) follow, in that order. The parsing helper also builds the candidates for the
// choosing tests, so a parsing failure shows there too. The registry tests at the end join
// composing and choosing, and must close their own keys before open handles are counted.
struct ComposeCase {
  int32_t kind, style, weight, charset, orientation, size;
  const char* code;
};

class FontCodes : public FontFixture {};

// Kind 7 uses every part: style 1, weight 4, character set 1, orientation 0 and size 120 give 1,
// 04, 000001, 1, 0120. Orientation is mapped to another digit: 0 and 2 become 1, 1 and 3 become 2,
// and 7 becomes 0.
TEST_F(FontCodes, ComposedByKind) {
  const ComposeCase cases[] = {
      {0, 1, 4, 1, 0, 120, "104"},
      {0, 2, 11, 1, 0, 120, "211"},
      {1, 1, 4, 1, 0, 120, "104000001"},
      {2, 1, 4, 1, 0, 120, "1041"},
      {2, 1, 4, 1, 3, 120, "1042"},
      {2, 1, 4, 1, 7, 120, "1040"},
      {3, 1, 9, 42, 1, 120, "1090000422"},
      {4, 2, 11, 1, 0, 95, "2110095"},
      {5, 1, 4, 1, 0, 1440, "1040000011440"},
      {6, 1, 4, 1, 2, 120, "10410120"},
      {7, 1, 4, 1, 0, 120, "10400000110120"},
      {4, 1, 4, 1, 0, 12000, "10412000"},  // a wider number takes more digits
      {9, 1, 4, 1, 0, 120, "104"},         // kinds beyond 7 count as 0
      {-1, 1, 4, 1, 0, 120, "104"},
  };
  for (const ComposeCase& c : cases) {
    char out[64];
    // The filler turns up in the comparison if the returned length is more than was written.
    std::memset(out, 'z', sizeof out);
    const int32_t n =
        zolpdsvg::yugpfontcode(env(), out, 63, c.style, c.weight, c.charset, c.orientation, c.size, c.kind);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.code) << "kind " << c.kind;
  }
}

// A candidate parsed from its name.
zolpdsvg::FontCandidate parsed(const std::string& code, int64_t kind) {
  // Starts zeroed, so a part the name does not reach reads 0 even if the parser leaves it alone.
  zolpdsvg::FontCandidate c{};
  c.kind = kind;
  c.code.length = static_cast<int16_t>(code.size());
  std::memcpy(c.code.text, code.data(), code.size());
  EXPECT_EQ(zolpdsvg::ParseFontCode(&c), 0);
  return c;
}

// Orientation comes back as the digit in the code, not as the value it was composed from: 3 is
// written as 2 and read as 2.
TEST_F(FontCodes, ReadBackByTheLayoutOfTheirKind) {
  struct ParseCase {
    const char* code;
    int64_t kind;
    int32_t style, weight, charset, orientation, size;
  };
  const ParseCase cases[] = {
      {"104", 0, 1, 4, 0, 0, 0},
      {"211", 0, 2, 11, 0, 0, 0},
      {"104000001", 1, 1, 4, 1, 0, 0},
      {"1042", 2, 1, 4, 0, 2, 0},
      {"1090000422", 3, 1, 9, 42, 2, 0},
      {"1040120", 4, 1, 4, 0, 0, 120},
      {"1040000011440", 5, 1, 4, 1, 0, 1440},
      {"10410120", 6, 1, 4, 0, 1, 120},
      {"10400000110120", 7, 1, 4, 1, 1, 120},
      {"10412000", 4, 1, 4, 0, 0, 12000},
      {"1", 7, 1, 0, 0, 0, 0},  // parts the name does not reach stay 0
      {"", 7, 0, 0, 0, 0, 0},
      {"1x4", 0, 1, 0, 0, 0, 0},
  };
  for (const ParseCase& p : cases) {
    const zolpdsvg::FontCandidate c = parsed(p.code, p.kind);
    SCOPED_TRACE(p.code);
    EXPECT_EQ(c.style, p.style);
    EXPECT_EQ(c.weight, p.weight);
    EXPECT_EQ(c.charset, p.charset);
    EXPECT_EQ(c.orientation, p.orientation);
    EXPECT_EQ(c.size, p.size);
  }
}

std::string closest(zolhost::TaskEnvironment* env, const std::vector<std::string>& codes, int64_t kind,
                    int32_t charset, int32_t size, int32_t style, int32_t weight) {
  std::vector<zolpdsvg::FontCandidate> candidates;
  for (const std::string& code : codes) candidates.push_back(parsed(code, kind));
  zolhost::FontDescriptor target = zolhost::default_font_request();
  target.charset_id = charset;
  target.size = size;
  target.style = style;
  target.weight = weight;
  zolpdsvg::CountedName out{};
  out.length = 3;
  // A call that chooses nothing leaves "old" here, which no expected code equals.
  std::memcpy(out.text, "old", 3);
  zolpdsvg::GetClosestCode(env, candidates.data(), &target, static_cast<int32_t>(candidates.size()), &out);
  return std::string(out.text, static_cast<size_t>(out.length));
}

TEST_F(FontCodes, TheClosestCode) {
  // Sizes: the largest not above the size asked for, whatever the order.
  EXPECT_EQ(closest(env(), {"1040120", "1040080", "1040100"}, 4, 1, 110, 1, 4), "1040100");
  EXPECT_EQ(closest(env(), {"1040120", "1040080", "1040100"}, 4, 1, 130, 1, 4), "1040120");
  // The exact size stands in the middle, so the smaller 80 after it must not replace it.
  EXPECT_EQ(closest(env(), {"1040080", "1040100", "1040080"}, 4, 1, 100, 1, 4), "1040100");
  // Nothing small enough: the smallest.
  EXPECT_EQ(closest(env(), {"1040120", "1040090", "1040100"}, 4, 1, 60, 1, 4), "1040090");
  // Sizes of four digits and more are read whole.
  EXPECT_EQ(closest(env(), {"1040000011440", "1040000010120"}, 5, 1, 1500, 1, 4), "1040000011440");
  // Cut to four digits, 12000 would read as 1200 and lose to 1440.
  EXPECT_EQ(closest(env(), {"10412000", "1041440"}, 4, 1, 20000, 1, 4), "10412000");
  // Character set first, then size among its codes.
  EXPECT_EQ(closest(env(), {"1040000050240", "1040000010080", "1040000010140"}, 5, 1, 240, 1, 4),
            "1040000010140");
  // Weight 9 is asked for and 109000001 has it, yet the first code of character set 1 wins: weight
  // has no say in this kind.
  EXPECT_EQ(closest(env(), {"104000005", "104000001", "109000001"}, 1, 1, 0, 1, 9), "104000001");
  // No code of the character set: the first.
  EXPECT_EQ(closest(env(), {"104000005", "104000006"}, 1, 1, 120, 1, 4), "104000005");
  // Style and weight, else the style, else the first.
  EXPECT_EQ(closest(env(), {"104", "304", "309"}, 0, 1, 120, 3, 9), "309");
  // 304 shares the style and 109 the weight; the style counts for more.
  EXPECT_EQ(closest(env(), {"104", "304", "109"}, 0, 1, 120, 3, 9), "304");
  // Both codes have the weight asked for but neither has style 1, so weight alone decides nothing
  // and the first is taken.
  EXPECT_EQ(closest(env(), {"204", "304"}, 0, 1, 120, 1, 4), "204");
  // Orientation only: style and weight decide.
  EXPECT_EQ(closest(env(), {"1041", "3091", "1091"}, 2, 1, 120, 1, 9), "1091");
}

class CodeStep : public FontFixture {
 protected:
  CodeStep() {
    load_registry(
        "[T\\CODE\\1040120]\n[T\\CODE\\1040080]\n[T\\CODE\\1040100]\n"
        "[Empty\\CODE]\n[Bare]\n",
        false);
  }
  // Opens a registry key and remembers it, so that close_keys can release it even when the caller
  // passes it straight on as an argument.
  zolhost::RegistryKey open(const char* path) {
    zolhost::RegistryKey key = nullptr;
    EXPECT_EQ(zolpdsvg::reg_open_literal(env(), nullptr, path, &key), 0);
    keys_.push_back(key);
    return key;
  }
  void close_keys() {
    auto close = reinterpret_cast<zolhost::yaaclos_fn*>(host().service(zolhost::kService_yaaclos));
    for (zolhost::RegistryKey k : keys_) close(env(), k);
    keys_.clear();
  }

 private:
  std::vector<zolhost::RegistryKey> keys_;
};

TEST_F(CodeStep, AnExactKeyOrTheClosest) {
  zolhost::RegistryKey sizes = open("T");
  zolhost::FontDescriptor resolved = zolhost::default_font_request();
  zolpdsvg::CountedName code{};
  // 80 and 100 have sub-keys of their own; 115 falls back to 100, 500 to 120, and 10, below them
  // all, to the smallest.
  const std::pair<int32_t, const char*> cases[] = {
      {80, "1040080"}, {100, "1040100"}, {115, "1040100"}, {500, "1040120"}, {10, "1040080"}};
  for (const auto& [size, expected] : cases) {
    SCOPED_TRACE("size " + std::to_string(size));
    resolved.size = size;
    EXPECT_EQ(zolpdsvg::SelectFontCode(env(), sizes, &resolved, 0, 4, &code), 0);
    EXPECT_EQ(std::string(code.text, static_cast<size_t>(code.length)), expected);
  }
  // No variants: the composed code stays.
  resolved.size = 10;
  EXPECT_EQ(zolpdsvg::SelectFontCode(env(), open("Empty"), &resolved, 1, 7, &code), 0);
  EXPECT_EQ(std::string(code.text, static_cast<size_t>(code.length)), "10400000120010");  // orientation 1: digit 2
  // No "CODE" key: the registry's status.
  EXPECT_EQ(zolpdsvg::SelectFontCode(env(), open("Bare"), &resolved, 0, 0, &code), zolhost::kRegistryNotFound);
  // The test's own keys go first, so a handle still open afterwards can only be one SelectFontCode
  // left behind, on its failing path included.
  close_keys();
  EXPECT_EQ(zolhost::registry(host()).open_handles(), 0u);
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
