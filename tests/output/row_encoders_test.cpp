// Image row encoders: exact encodings, give-up rules, and round trips through
// reference decoders written here from the formats' definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "output/row_encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks three image row encoders, run-length pairs (yugprle), PackBits (yugppck) and delta row
// (yugpdrc), and the delta command writer yugpcmd. An encoder returns the encoded length, or 0
// when it declines the row; the tests compare exact bytes for chosen rows, then decode whatever
// was encoded from a larger set and expect the row back. Output goes into a Destination whose tail
// is filled with this byte, so that a write past the promised room shows. The delta encoder also
// changes its seed, so the tests hand it a copy and keep the seed for decoding.
constexpr uint8_t kCanary = 0xA5;
// The number of canary bytes behind the room; an overrun that skipped past all 16 would not be
// noticed by canaries_intact.
constexpr int kSlack = 16;

// --------------------------------------------------------- reference decoders

// Run-length pairs: (repeats beyond the first, byte).
std::optional<Bytes> decode_pairs(const Bytes& code) {
  // Pairs are two bytes each, so an odd length means that the code was cut short.
  if (code.size() % 2 != 0) return std::nullopt;
  Bytes row;
  // The count byte is one less than the run: {255, 0x42, 43, 0x42} gives 256 + 44 = 300 bytes.
  for (size_t i = 0; i < code.size(); i += 2) row.insert(row.end(), code[i] + 1u, code[i + 1]);
  return row;
}

// PackBits: header 0..127 copies header + 1 bytes; -1..-127 repeats the next
// byte 1 - header times; -128 is not part of the format's output.
std::optional<Bytes> decode_packbits(const Bytes& code) {
  Bytes row;
  size_t i = 0;
  while (i < code.size()) {
    // Read as signed, because the sign selects literal or run: 0x81 is -127 and stands for 128
    // copies.
    const auto header = static_cast<int8_t>(code[i++]);
    if (header >= 0) {
      // A literal that claims more bytes than are left makes the decoding fail here, before the
      // copy would read past the end.
      if (i + header + 1 > code.size()) return std::nullopt;
      row.insert(row.end(), code.begin() + i, code.begin() + i + header + 1);
      i += header + 1;
    } else if (header != -128) {
      if (i >= code.size()) return std::nullopt;
      // The header is negative here, so 1 - header lies between 2 and 128; the unsigned
      // subtraction wraps to the same value.
      row.insert(row.end(), 1u - header, code[i++]);
    } else {
      return std::nullopt;
    }
  }
  return row;
}

// Delta row: each command's top three bits are the replacement count less 1,
// its low five bits the offset (31: more offset bytes follow, 255 meaning
// "and more"); the offset counts from the end of the previous replacement.
std::optional<Bytes> decode_delta(const Bytes& code, Bytes seed) {
  size_t i = 0;
  size_t position = 0;
  while (i < code.size()) {
    const uint8_t command = code[i++];
    // For example 0x45 is 010 00101 in binary: the top bits give 2 + 1 = 3 replaced bytes, the low
    // bits an offset of 5.
    const size_t count = (command >> 5) + 1u;
    size_t offset = command & 0x1F;
    // 31 always brings at least one more byte, which is 0 when the offset is exactly 31. {0xFF,
    // 255, 14} reads as 31 + 255 + 14 = 300, the 255 asking for another byte and the 14 ending the
    // chain.
    if (offset == 31) {
      uint8_t more;
      do {
        if (i >= code.size()) return std::nullopt;
        more = code[i++];
        offset += more;
      } while (more == 255);
    }
    position += offset;
    // Checks both the row's end and the code's end before the loop, which indexes both without
    // further tests.
    if (position + count > seed.size() || i + count > code.size()) return std::nullopt;
    for (size_t k = 0; k < count; ++k) seed[position + k] = code[i + k];
    i += count;
    // Moves past the bytes just replaced, so a following offset of 0 means the very next byte.
    position += count;
  }
  // Bytes that no command touched keep the seed's values, which is how unchanged parts of the row
  // come back.
  return seed;
}

// ------------------------------------------------------------------ running

// The destination as the encoders are promised it: room for max(n, 2) bytes,
// followed here by canary bytes that must survive.
struct Destination {
  // The minimum of 2 serves a row of one byte, whose encoding as {0, byte} is longer than the row
  // itself.
  explicit Destination(int32_t n) : room(n > 2 ? n : 2), bytes(room + kSlack, kCanary) {}
  // A length of 0 gives an empty vector, so a declined row compares equal to an empty expectation.
  Bytes encoded(int32_t length) const { return Bytes(bytes.begin(), bytes.begin() + length); }
  bool canaries_intact() const {
    for (size_t i = room; i < bytes.size(); ++i)
      if (bytes[i] != kCanary) return false;
    return true;
  }
  // Has to be declared before bytes: members are initialised in declaration order, and the size of
  // bytes is computed from room.
  size_t room;
  Bytes bytes;
};

// Rows that exercise runs, literals and their limits.
struct RowCase {
  std::string name;
  Bytes row;
};

Bytes repeat(size_t n, uint8_t b) { return Bytes(n, b); }
// Values wrap after 256 bytes, so a longer row repeats itself, but neighbours still differ and no
// run arises.
Bytes distinct(size_t n, uint8_t start = 0) {
  Bytes row(n);
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(start + i);
  return row;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes row;
  for (const Bytes& p : parts) row.insert(row.end(), p.begin(), p.end());
  return row;
}

std::vector<RowCase> row_cases() {
  std::vector<RowCase> cases = {
      {"one byte", {7}},
      {"two equal", {7, 7}},
      {"two distinct", {7, 8}},
      {"ABCCC", {'A', 'B', 'C', 'C', 'C'}},
      {"256 equal", repeat(256, 1)},
      {"257 equal", repeat(257, 1)},
      {"300 equal", repeat(300, 9)},
      {"513 equal", repeat(513, 9)},
      {"129 equal", repeat(129, 3)},
      {"130 equal", repeat(130, 3)},
      {"400: 271 equal then 129 distinct", join({repeat(271, 200), distinct(129, 0)})},
      {"distinct 128", distinct(128)},
      {"distinct 129", distinct(129)},
      {"distinct 300", distinct(300)},
      {"literal then long run", join({distinct(40), repeat(600, 0xEE)})},
      {"runs of 3 and 1", join({repeat(3, 1), {2}, repeat(3, 3), {4}, repeat(3, 5), {6}, repeat(3, 7), {8}})},
      {"pairs of 2", join({repeat(2, 1), repeat(2, 2), repeat(2, 3), repeat(2, 4), repeat(2, 5), repeat(2, 6)})},
      {"mostly flat with islands", join({repeat(100, 0), {1, 2, 3}, repeat(100, 0), {9}, repeat(50, 0)})},
  };
  // A fixed seed, with plain remainders in place of the library's distributions, whose results
  // vary between implementations, gives the same rows everywhere.
  std::mt19937 random(12345);
  for (int k = 0; k < 40; ++k) {
    const size_t n = 1 + random() % 700;
    Bytes row;
    while (row.size() < n) {
      // Alternate random literals and runs of random lengths.
      const size_t run = 1 + random() % (k % 2 == 0 ? 300 : 6);
      // In every third row the values come from just three, so neighbouring runs often share a
      // byte and merge into longer ones.
      const auto b = static_cast<uint8_t>(random() % (k % 3 == 0 ? 3 : 256));
      // The last run is trimmed so that the row ends at exactly n bytes.
      row.insert(row.end(), std::min(run, n - row.size()), b);
    }
    cases.push_back({"generated " + std::to_string(k), row});
  }
  return cases;
}

// ---------------------------------------------- run-length pairs and PackBits

using Encoder = int32_t (*)(const uint8_t* row, uint8_t* destination, int32_t n);

TEST(RowEncoder, ExactEncodings) {
  const Bytes literal_128 = distinct(128, 0);
  // 271 equal bytes split into runs of 128, 128 and 15, hence two headers of 0x81 and one of -14.
  // The 127 then announces 128 literal bytes.
  Bytes packed_400 = {0x81, 200, 0x81, 200, static_cast<uint8_t>(-14), 200, 127};
  packed_400.insert(packed_400.end(), literal_128.begin(), literal_128.end());
  // The 129th distinct byte no longer fits the full literal, so it follows as a literal of one,
  // header 0 and value 128.
  packed_400.insert(packed_400.end(), {0, 128});
  struct Case {
    const char* name;
    Encoder encoder;
    Bytes row;
    Bytes expected;  // empty: the row is not encoded (0)
  };
  const Encoder pairs = &zolpdsvg::yugprle;
  const Encoder packbits = &zolpdsvg::yugppck;
  // The give-up rows sit at the limits. Three runs of 2 make n = 6, and the second pair brings the
  // output to 4, which is n - 2, so the pairs encoder stops. One byte is still encoded by both,
  // although its code is longer than the row.
  const Case cases[] = {
      {"pairs: one byte", pairs, {0x42}, {0, 0x42}},
      {"pairs: 300 equal bytes", pairs, repeat(300, 0x42), {255, 0x42, 43, 0x42}},
      {"pairs: 256 equal bytes", pairs, repeat(256, 1), {255, 1}},
      {"pairs: 257 equal bytes", pairs, repeat(257, 1), {255, 1, 0, 1}},
      {"pairs: two runs", pairs, join({repeat(5, 1), repeat(10, 2)}), {4, 1, 9, 2}},
      {"pairs: distinct bytes give up", pairs, distinct(10), {}},
      {"pairs: reaching n - 2 gives up", pairs, join({repeat(2, 1), repeat(2, 2), repeat(2, 3)}), {}},
      {"packbits: one byte", packbits, {0x42}, {0, 0x42}},
      {"packbits: two equal bytes", packbits, {0x42, 0x42}, {0xFF, 0x42}},
      {"packbits: two distinct bytes give up", packbits, {1, 2}, {}},
      {"packbits: A B C C C gives up", packbits, {'A', 'B', 'C', 'C', 'C'}, {}},
      {"packbits: 271 equal then 129 distinct", packbits, join({repeat(271, 200), distinct(129, 0)}), packed_400},
      {"packbits: 129 equal is 128 copies and a lone byte", packbits, repeat(129, 5), {0x81, 5, 0, 5}},
      {"packbits: run then literal", packbits, join({repeat(20, 1), {2, 3, 4}}),
       {static_cast<uint8_t>(-19), 1, 2, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int32_t>(c.row.size());
    Destination out(n);
    const int32_t length = c.encoder(c.row.data(), out.bytes.data(), n);
    EXPECT_EQ(out.encoded(length), c.expected);
    EXPECT_TRUE(out.canaries_intact());
  }
}

// 254 single bytes bring the run-length output to n - 3 without giving up; a
// run of 257 then adds two pairs that are not checked: the encoded form would
// be n + 1 bytes. It is refused instead of written past the destination.
TEST(RowEncoder, RunLengthNeverWritesPastTheDestination) {
  Bytes row;
  // Alternating 0 and 1 keeps each byte a run of its own, and 254 pairs take 508 bytes. With n =
  // 254 + 257 = 511 that is n - 3, and two more pairs would make 512.
  for (int i = 0; i < 254; ++i) row.push_back(static_cast<uint8_t>(i % 2));
  row.insert(row.end(), 257, 7);
  const auto n = static_cast<int32_t>(row.size());
  Destination out(n);
  EXPECT_EQ(zolpdsvg::yugprle(row.data(), out.bytes.data(), n), 0);
  EXPECT_TRUE(out.canaries_intact());
}

// ---------------------------------------------------------------- delta row

TEST(RowEncoderDeltaRow, CommandBytes) {
  struct Case {
    int32_t count;
    int32_t offset;
    Bytes expected;
  };
  // The first byte is count - 1 in the top three bits and the offset, up to 30, in the low five: 3
  // and 5 give 0x45. From 31 on the rest follows in extra bytes: 286 is 31 + 255, and needs a
  // closing 0 because 255 asks for another byte.
  const Case cases[] = {
      {3, 5, {0x45}},        {3, 31, {0x5F, 0}},           {8, 300, {0xFF, 255, 14}},
      {1, 286, {0x1F, 255, 0}}, {0, 0, {0x00}},             {1, 30, {0x1E}},
      {8, 31 + 510, {0xFF, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " offset " + std::to_string(c.offset));
    Bytes out(8, kCanary);
    // With a last argument of 0 yugpcmd only returns the length, with 1 it also writes, and both
    // must agree on the size.
    EXPECT_EQ(zolpdsvg::yugpcmd(out.data(), c.count, c.offset, 0), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(out, Bytes(8, kCanary)) << "counting writes nothing";
    const int32_t written = zolpdsvg::yugpcmd(out.data(), c.count, c.offset, 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.expected);
  }
}

TEST(RowEncoderDeltaRow, ExactEncodingsAndSeedUpdates) {
  const Bytes seed = distinct(12, 0x10);
  Bytes two_changed = seed;
  two_changed[3] = 0xA0;
  two_changed[4] = 0xA1;
  Bytes all_changed = seed;
  for (auto& b : all_changed) b ^= 0xFF;
  Bytes nine_changed = seed;  // a run of 9 splits into commands of 8 and 1
  // The seed holds 0x11 to 0x19 at these places, so zero differs from it at each of the nine.
  for (int i = 1; i < 10; ++i) nine_changed[i] = 0;
  struct Case {
    const char* name;
    Bytes row;
    Bytes expected;  // empty: 0
  };
  // 0x23 means two bytes at offset 3. In the run of nine, 0xE1 replaces eight bytes from offset 1
  // and 0x00 one byte directly after them, 11 bytes in all for a row of 12. Twelve changed bytes
  // would need two commands and 12 values, 14 bytes, so 0 is returned.
  const Case cases[] = {
      {"positions 3 and 4", two_changed, {0x23, 0xA0, 0xA1}},
      {"equal to the seed", seed, {}},
      {"every byte differs", all_changed, {}},
      {"a run of nine", nine_changed, {0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, since yugpdrc changes the seed it is given.
    Bytes working_seed = seed;
    const auto n = static_cast<int32_t>(c.row.size());
    Destination out(n);
    const int32_t length = zolpdsvg::yugpdrc(c.row.data(), out.bytes.data(), working_seed.data(), n);
    EXPECT_EQ(out.encoded(length), c.expected);
    // Holds for declined rows too: "every byte differs" returns 0 and still leaves the seed equal
    // to the row.
    EXPECT_EQ(working_seed, c.row) << "the seed follows the row";
    EXPECT_TRUE(out.canaries_intact());
  }
}

// ----------------------------------------------------------------- round trip

TEST(RowEncoderRoundTrip, EveryEncodedRowDecodesBack) {
  // Counts the encodings that were decoded, so that the test cannot pass merely because the
  // encoders declined everything.
  int encoded = 0;
  for (const RowCase& c : row_cases()) {
    SCOPED_TRACE(c.name + " (" + std::to_string(c.row.size()) + " bytes)");
    const auto n = static_cast<int32_t>(c.row.size());

    Destination pairs(n);
    const int32_t pairs_length = zolpdsvg::yugprle(c.row.data(), pairs.bytes.data(), n);
    EXPECT_TRUE(pairs.canaries_intact());
    // A length of 0 means that the row was declined, so there is nothing to decode.
    if (pairs_length > 0) {
      ++encoded;
      EXPECT_EQ(decode_pairs(pairs.encoded(pairs_length)), c.row);
    }

    Destination packed(n);
    const int32_t packed_length = zolpdsvg::yugppck(c.row.data(), packed.bytes.data(), n);
    EXPECT_TRUE(packed.canaries_intact());
    if (packed_length > 0) {
      ++encoded;
      EXPECT_EQ(decode_packbits(packed.encoded(packed_length)), c.row);
    } else {
      EXPECT_GT(n, 1) << "a row of one byte always packs";
    }

    // Against a seed that differs in a few places, and against the row
    // reversed (which differs almost everywhere).
    Bytes near = c.row;
    // Position 0 is always among the changed ones, so this seed differs from the row at any
    // length; the addition wraps from 255 to 0.
    for (size_t i = 0; i < near.size(); i += 37) near[i] = static_cast<uint8_t>(near[i] + 1);
    const Bytes reversed(c.row.rbegin(), c.row.rend());
    for (const Bytes& seed : {near, reversed}) {
      Bytes working_seed = seed;
      Destination delta(n);
      const int32_t delta_length = zolpdsvg::yugpdrc(c.row.data(), delta.bytes.data(), working_seed.data(), n);
      EXPECT_TRUE(delta.canaries_intact());
      EXPECT_LE(delta_length, n);
      if (delta_length > 0) {
        ++encoded;
        // Decodes against the seed as it was before the call, because working_seed has been
        // overwritten with the row by now.
        EXPECT_EQ(decode_delta(delta.encoded(delta_length), seed), c.row);
        EXPECT_EQ(working_seed, c.row);
      } else if (seed == c.row) {
        // Reached when the reversed row equals the row, as with one repeated byte. No change is to
        // be encoded then, and the seed must stay as it was.
        EXPECT_EQ(working_seed, c.row);
      }
    }
  }
  EXPECT_GT(encoded, 0);
}

}  // namespace
