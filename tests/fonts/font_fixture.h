// A host whose registry names test faces of every format, the module's core
// entered with that host's anchor, and helpers to make patched font copies
// and to check that nothing of the engine is left.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "binding/globals.h"
#include "fixtures.h"
#include "fonts/font_engine.h"
#include "host_files.h"
#include "host_registry.h"
#include "host_transcoders.h"
#include "temp_folder.h"

namespace zoltest {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
inline const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The whole file, or empty when it cannot be read.
inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// Offset of a table of a TrueType font file (its table directory), or 0.
inline size_t sfnt_table(const std::vector<uint8_t>& font, const char tag[4]) {
  const uint16_t tables = be16(font, 4);
  for (uint16_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16u * i;
    if (std::memcmp(&font[record], tag, 4) == 0) return be32(font, record + 8);
  }
  return 0;
}

// Registry text naming a file for an engine-font key's code key "000".
inline std::string font_key(const std::string& key, const std::string& file, int64_t face_index = 0) {
  return "[CORE\\PRINTING\\FREETYPE\\FONTS\\" + key + "\\CODE\\000]\nFile = \"" + file +
         "\"\nFace Index = " + std::to_string(face_index) + "\n";
}

// A default typeface for the printer "SVG" whose key is complete but whose
// file does not exist.
inline const char kBrokenDefault[] =
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Broken\\ATTRIBUTES]\nType = 0\nFamily = 2\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Broken\\CHARACTER SETS\\Western]\nID = 1\n"
    "[CORE\\PRINTING\\FREETYPE\\FONTS\\<ttf> Broken\\CODE\\104]\nFile = \"/nonexistent/broken.ttf\"\n"
    "[CORE\\PRINTING\\PRINTERS\\SVG\\DEFAULT SETTINGS]\nFont Typeface = \"<ttf> Broken\"\n";
// Registry text that takes the built-in family "ZOL Monospace" away.
inline const char kNoFallback[] =
    "[CORE\\PRINTING\\ALIAS\\FONTS\\FREETYPE]\nZOL Monospace = -\n"
    "[CORE\\PRINTING\\ALIAS\\FONTS]\nZOL Monospace = -\n";

// The driver's own messages (component 664) the host has issued.
inline std::vector<zolhost::HostMessage> driver_messages(zolhost::Host& host) {
  std::vector<zolhost::HostMessage> out;
  for (const auto& m : host.messages())
    if (m.component == 664) out.push_back(m);
  return out;
}

class FontFixture : public HostFixture {
 protected:
  FontFixture() {
    mcn_main(host().anchor(), host().process_anchor());
  }

  const std::string& dir() const { return dir_; }

  // A copy of a TrueType font in the test's folder, changed by `patch`.
  std::string patched_copy(const std::string& source, const std::string& name,
                           const std::function<void(std::vector<uint8_t>&)>& patch) {
    std::vector<uint8_t> bytes = read_bytes(source);
    EXPECT_FALSE(bytes.empty()) << source;
    if (!bytes.empty()) patch(bytes);
    const std::string path = dir_ + "/" + name;
    write_bytes(path, bytes);
    return path;
  }
  // A copy whose OS/2 embedding flags are `fs_type`.
  std::string embedding_copy(const std::string& source, uint16_t fs_type, const std::string& name) {
    return patched_copy(source, name, [&](std::vector<uint8_t>& bytes) {
      const size_t os2 = sfnt_table(bytes, "OS/2");
      ASSERT_NE(os2, 0u);
      put16(bytes, os2 + 8, fs_type);
    });
  }

  // A copy whose character map records get the (platform, encoding) pairs
  // given (a pair {-1, -1} keeps its record; an empty list removes every
  // record), and, with `no_glyph_names`, a 'post' table without glyph names
  // (so that the engine makes no Unicode map from them).
  std::string cmap_copy(const std::string& source, const std::vector<std::pair<int, int>>& ids, bool no_glyph_names,
                        const std::string& name) {
    return patched_copy(source, name, [&](std::vector<uint8_t>& bytes) {
      const size_t cmap = sfnt_table(bytes, "cmap");
      ASSERT_NE(cmap, 0u);
      if (ids.empty()) put16(bytes, cmap + 2, 0);
      for (size_t i = 0; i < ids.size() && i < be16(bytes, cmap + 2); ++i) {
        if (ids[i].first < 0) continue;
        put16(bytes, cmap + 4 + 8 * i, static_cast<uint16_t>(ids[i].first));
        put16(bytes, cmap + 6 + 8 * i, static_cast<uint16_t>(ids[i].second));
      }
      if (no_glyph_names) {
        const size_t post = sfnt_table(bytes, "post");
        ASSERT_NE(post, 0u);
        put16(bytes, post, 3);
        put16(bytes, post + 2, 0);
      }
    });
  }

  // Opens the engine with the device's transcoder slot.
  zolpdsvg::FontEngine* open_engine() {
    zolpdsvg::FontEngine* engine = nullptr;
    EXPECT_EQ(zolpdsvg::yugftopen(env(), &record()->font_transcoder, &engine), 0);
    return engine;
  }
  void close_engine(zolpdsvg::FontEngine* engine) {
    zolpdsvg::yugftclose(record()->font_transcoder, engine);
    record()->font_transcoder = nullptr;
  }

  // Opens a face by typeface name and font code.
  int32_t open_face(zolpdsvg::FontEngine* engine, const std::string& typeface, FT_Face* face,
                    const char* code = "000") {
    zolpdsvg::CountedName name{};
    name.length = static_cast<int16_t>(typeface.size());
    std::memcpy(name.text, typeface.data(), typeface.size());
    return zolpdsvg::yugftgetface(env(), &name, code, engine, face);
  }

  // Held messages issued so far, in order.
  std::vector<std::string> held_messages() {
    std::vector<std::string> texts;
    for (const auto& m : host().messages())
      if (m.component == zolhost::kHeldMessage) texts.push_back(m.text);
    return texts;
  }

  // Nothing of the engine is left: no pool block, no named pool, no open
  // file, no transcoder, no unissued message, no open registry key.
  ::testing::AssertionResult nothing_left() {
    auto pools = pools_empty();
    if (!pools) return pools;
    if (!host().named_pools().empty())
      return ::testing::AssertionFailure() << host().named_pools().size() << " named pools left, the first "
                                           << host().named_pools().front()->name();
    if (zolhost::open_file_count(host()) != 0) return ::testing::AssertionFailure() << "open files left";
    if (zolhost::open_transcoder_count(host()) != 0) return ::testing::AssertionFailure() << "transcoders left";
    if (zolhost::unissued_message_count(host()) != 0) return ::testing::AssertionFailure() << "messages left";
    if (zolhost::registry(host()).open_handles() != 0) return ::testing::AssertionFailure() << "registry keys left";
    return ::testing::AssertionSuccess();
  }

 private:
  TempFolder temp_{"zolfont"};
  std::string dir_ = temp_.path();
};

}  // namespace zoltest
