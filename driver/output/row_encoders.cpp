// Image row encoders: run-length pairs, PackBits and delta row.
#include "output/row_encoders.h"

#include <cstring>

namespace zolpdsvg {

namespace {

// The bytes a destination holds at least: n, and never fewer than 2.
int32_t room_for(int32_t n) { return n > 2 ? n : 2; }

// Appends packets to a destination, never past its room.
struct PacketWriter {
  uint8_t* destination;
  int32_t room;
  int32_t length = 0;

  bool fits(int32_t size) const { return static_cast<int64_t>(length) + size <= room; }
  // A repeat packet: `copies` (2 to 128) of `byte`.
  bool repeat(int32_t copies, uint8_t byte) {
    if (!fits(2)) return false;
    destination[length++] = static_cast<uint8_t>(1 - copies);
    destination[length++] = byte;
    return true;
  }
  // A literal packet of `count` (1 to 128) bytes.
  bool literal(const uint8_t* bytes, int32_t count) {
    if (!fits(1 + count)) return false;
    destination[length++] = static_cast<uint8_t>(count - 1);
    std::memcpy(destination + length, bytes, static_cast<size_t>(count));
    length += count;
    return true;
  }
};

}  // namespace

int32_t yugprle(const uint8_t* row, uint8_t* destination, int32_t n) {
  if (n <= 0) return 0;
  const int32_t room = room_for(n);
  int32_t length = 0;
  // Writes one pair; false when it would not fit the destination.
  auto pair = [&](int32_t repeats, uint8_t byte) {
    if (length + 2 > room) return false;
    destination[length++] = static_cast<uint8_t>(repeats);
    destination[length++] = byte;
    return true;
  };
  uint8_t byte = row[0];
  int32_t run = 1;
  for (int32_t i = 1; i < n; ++i) {
    if (row[i] == byte) {
      if (run < 256) {
        ++run;
      } else {
        if (!pair(255, byte)) return 0;
        run = 1;
      }
      continue;
    }
    if (!pair(run - 1, byte)) return 0;
    if (length >= n - 2) return 0;
    byte = row[i];
    run = 1;
  }
  if (!pair(run - 1, byte)) return 0;
  return length;
}

int32_t yugppck(const uint8_t* row, uint8_t* destination, int32_t n) {
  if (n <= 0) return 0;
  PacketWriter out{destination, room_for(n)};
  // A packet held to the rule: the output including it stays below n - 2.
  auto below_limit = [&](int32_t size) { return static_cast<int64_t>(out.length) + size < static_cast<int64_t>(n) - 2; };

  int32_t literal_start = 0;  // the pending literal: bytes before the previous one
  int32_t literal_length = 0;
  int32_t run = 1;            // equal bytes ending at the previous byte
  for (int32_t i = 1; i < n; ++i) {
    const uint8_t previous = row[i - 1];
    if (row[i] == previous) {
      if (literal_length > 0) {
        if (!below_limit(1 + literal_length) || !out.literal(row + literal_start, literal_length)) return 0;
        literal_length = 0;
      }
      if (++run == 129) {
        if (!below_limit(2) || !out.repeat(128, previous)) return 0;
        run = 1;
      }
    } else if (run >= 2) {
      if (!below_limit(2) || !out.repeat(run, previous)) return 0;
      run = 1;
    } else {
      if (literal_length == 0) literal_start = i - 1;
      if (++literal_length == 129) {
        if (!below_limit(129) || !out.literal(row + literal_start, 128)) return 0;
        literal_start += 128;
        literal_length = 1;
      }
    }
  }

  // The last packet: a repeat, a lone byte, or the literal with the last byte.
  if (run >= 2) {
    if (!out.repeat(run, row[n - 1])) return 0;
  } else if (literal_length == 0) {
    if (!out.literal(row + n - 1, 1)) return 0;
  } else if (literal_length + 1 == 129) {
    if (!below_limit(129) || !out.literal(row + literal_start, 128)) return 0;
    if (!out.literal(row + n - 1, 1)) return 0;
  } else {
    if (!below_limit(2 + literal_length) || !out.literal(row + literal_start, literal_length + 1)) return 0;
  }
  return out.length;
}

int32_t yugpcmd(uint8_t* destination, int32_t count, int32_t offset, int32_t write) {
  if (count == 0) count = 1;
  const int32_t low = offset < 31 ? offset : 31;
  const auto command = static_cast<uint8_t>((((count - 1) & 7) << 5) | (low & 0x1F));
  int32_t bytes = 0;
  if (write == 1) destination[bytes] = command;
  ++bytes;
  if (offset >= 31) {
    int32_t rest = offset - 31;
    while (rest >= 255) {
      if (write == 1) destination[bytes] = 255;
      ++bytes;
      rest -= 255;
    }
    if (write == 1) destination[bytes] = static_cast<uint8_t>(rest);
    ++bytes;
  }
  return bytes;
}

int32_t yugpdrc(const uint8_t* row, uint8_t* destination, uint8_t* seed, int32_t n) {
  if (n <= 0) return 0;
  int32_t length = 0;
  // Brings the seed up to date for a run of changed bytes and writes the run
  // as commands of up to 8 bytes, the first with the run's offset; false when
  // the output would exceed n bytes.
  auto write_run = [&](int32_t start, int32_t count, int32_t offset) {
    std::memcpy(seed + start, row + start, static_cast<size_t>(count));
    for (int32_t done = 0; done < count;) {
      const int32_t part = count - done < 8 ? count - done : 8;
      const int32_t at = done == 0 ? offset : 0;
      const int32_t command = yugpcmd(destination + length, part, at, 0);
      if (static_cast<int64_t>(length) + command + part > n) return false;
      length += yugpcmd(destination + length, part, at, 1);
      std::memcpy(destination + length, row + start + done, static_cast<size_t>(part));
      length += part;
      done += part;
    }
    return true;
  };

  int32_t offset = 0;     // unchanged bytes since the previous run (or the row's start)
  int32_t run_start = 0;  // the pending run of changed bytes
  int32_t run = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (row[i] == seed[i]) {
      if (run > 0) {
        if (!write_run(run_start, run, offset)) return 0;
        run = 0;
        offset = 1;
      } else {
        ++offset;
      }
    } else {
      if (run == 0) run_start = i;
      ++run;
    }
    if (length >= n) return 0;
    if (run == n) {
      std::memcpy(seed, row, static_cast<size_t>(n));
      return 0;
    }
  }
  if (run > 0 && !write_run(run_start, run, offset)) return 0;
  return length;
}

}  // namespace zolpdsvg
