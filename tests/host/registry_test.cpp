// The substitute host's registry: the file format, the built-in default and
// the registry routines.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "case_names.h"
#include "fixtures.h"
#include "host/registry.h"
#include "host_registry.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::Registry;

// A host routine as the module reaches it: through the service vector.
#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

int64_t integer_of(const Registry::Value* v) {
  int64_t n = 0;
  std::memcpy(&n, v->bytes.data(), 8);
  return n;
}
double real_of(const Registry::Value* v) {
  double d = 0;
  std::memcpy(&d, v->bytes.data(), 8);
  return d;
}

class RegistryFile : public HostFixture {
 protected:
  Registry& reg() { return zolhost::registry(host()); }
};

TEST_F(RegistryFile, GoodFileSetsTypedValues) {
  const std::string text =
      "# comment\r\n"
      "; another comment\n"
      "\n"
      "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n"
      "Buffer Size = 512\n"
      "  Negative = -42  \n"
      "Hex = 0x1F\n"
      "Ratio = 2.5\n"
      "Tiny = 1e-3\n"
      "Explicit Real = real 300\n"
      "Explicit Integer = int 7\n"
      "Title = \"A \\\"quoted\\\" title\\x21\\r\\n\"\n"
      "Explicit Text = text \"42\"\n"
      "\"Name = with sign\" = \"x\"\n"
      "Empty = \"\"\n"
      "[PROTOCOLS\\Empty Key]\n";
  ASSERT_TRUE(zolhost::load_registry_text(host(), text, "good.reg", nullptr, false));
  const std::string key = "core\\printing\\printers\\svg\\advanced";  // names ignore case
  EXPECT_EQ(integer_of(reg().value(key, "BUFFER SIZE")), 512);
  EXPECT_EQ(reg().value(key, "Buffer Size")->type, zolhost::kRegistryInteger);
  EXPECT_EQ(integer_of(reg().value(key, "Negative")), -42);
  EXPECT_EQ(integer_of(reg().value(key, "Hex")), 31);
  EXPECT_EQ(reg().value(key, "Ratio")->type, zolhost::kRegistryReal);
  EXPECT_DOUBLE_EQ(real_of(reg().value(key, "Ratio")), 2.5);
  EXPECT_DOUBLE_EQ(real_of(reg().value(key, "Tiny")), 0.001);
  EXPECT_DOUBLE_EQ(real_of(reg().value(key, "Explicit Real")), 300.0);
  EXPECT_EQ(integer_of(reg().value(key, "Explicit Integer")), 7);
  EXPECT_EQ(reg().value(key, "Title")->bytes, "A \"quoted\" title!\r\n");
  EXPECT_EQ(reg().value(key, "Explicit Text")->bytes, "42");
  EXPECT_EQ(reg().value(key, "Explicit Text")->type, zolhost::kRegistryText);
  EXPECT_EQ(reg().value(key, "Name = with sign")->bytes, "x");
  EXPECT_EQ(reg().value(key, "Empty")->bytes, "");
  EXPECT_NE(reg().find("PROTOCOLS\\EMPTY KEY"), nullptr);
}

TEST_F(RegistryFile, LaterLinesOverlayAndRemove) {
  ASSERT_TRUE(zolhost::load_registry_text(host(),
                                          "[A\\B]\nKeep = 1\nDrop = 2\nChange = 3\n[A\\C]\nX = 1\n"
                                          "[A\\B]\nChange = \"three\"\nDrop = -\n[-A\\C]\n",
                                          "overlay.reg", nullptr));
  EXPECT_EQ(integer_of(reg().value("A\\B", "Keep")), 1);
  EXPECT_EQ(reg().value("A\\B", "Drop"), nullptr);
  EXPECT_EQ(reg().value("A\\B", "Change")->bytes, "three");
  EXPECT_EQ(reg().find("A\\C"), nullptr);
  // Over the built-in default: its printer is still there.
  EXPECT_NE(reg().find("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED"), nullptr);
}

// A key of thousands of values and thousands of keys (the sizes past which
// a key indexes its names) reads as the lines say: a name set again keeps
// its place (whatever its letters' case), one removed leaves its place to
// the next, and one set again after its removal goes last; every name is
// found without regard to case.
TEST_F(RegistryFile, ManyNamesKeepTheirPlacesAndAreFoundWithoutCase) {
  std::string text = "\xEF\xBB\xBF[MANY]\n";  // a byte-order mark first, as an editor writes one
  std::vector<std::pair<std::string, int>> model;  // the values as the lines leave them, in order
  const auto place = [&model](const std::string& name) {
    for (size_t k = 0; k < model.size(); ++k)
      if (strcasecmp(model[k].first.c_str(), name.c_str()) == 0) return k;
    return model.size();
  };
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int n = 0; n < 6000; ++n) {
    const int id = static_cast<int>(next() % 1500);
    std::string name = "Value " + std::to_string(id);
    if (next() % 2 == 0) name = "VALUE " + std::to_string(id);
    const size_t at = place(name);
    if (next() % 4 == 0) {
      text += name + " = -\n";
      if (at < model.size()) model.erase(model.begin() + static_cast<long>(at));
      continue;
    }
    text += name + " = " + std::to_string(n) + "\n";
    if (at < model.size())
      model[at].second = n;
    else
      model.emplace_back(name, n);
  }
  for (int k = 0; k < 3000; ++k) text += "[MANY\\Key " + std::to_string(k) + "]\nK = " + std::to_string(k) + "\n";
  text += "[-MANY\\key 10]\n[MANY\\KEY 10]\nK = 10\n";
  ASSERT_TRUE(zolhost::load_registry_text(host(), text, "many.reg", nullptr));
  const Registry::Key* many = reg().find("many");
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->values.size(), model.size());
  for (size_t k = 0; k < model.size(); ++k) {
    EXPECT_EQ(many->values[k].name, model[k].first);
    EXPECT_EQ(integer_of(&many->values[k]), model[k].second);
    std::string other = model[k].first;
    for (char& c : other) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
    EXPECT_EQ(reg().value("MANY", other), &many->values[k]);
  }
  EXPECT_EQ(reg().value("MANY", "Value 1500"), nullptr);
  ASSERT_EQ(many->keys.size(), 3000u);
  EXPECT_EQ(many->keys.back()->name, "KEY 10");  // made again after its removal: last
  for (int k = 0; k < 3000; ++k) {
    const Registry::Key* key = reg().find(many, "key " + std::to_string(k));
    ASSERT_NE(key, nullptr) << k;
    EXPECT_EQ(integer_of(reg().value(Registry::path_of(key), "k")), k);
  }
  // A value removed on its own, and a key: what stands after them is found.
  reg().remove_value("MANY", model.front().first);
  EXPECT_EQ(reg().value("MANY", model.front().first), nullptr);
  EXPECT_EQ(integer_of(reg().value("MANY", model.back().first)), model.back().second);
  reg().remove_key("MANY\\Key 0");
  EXPECT_EQ(reg().find("MANY\\KEY 0"), nullptr);
  EXPECT_NE(reg().find("MANY\\KEY 2999"), nullptr);
}

struct BadFile {
  const char* name;
  std::string text;
  int line;
  std::string says;
};

class BadRegistryFile : public RegistryFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadRegistryFile, NamesFileAndLineAndChangesNothing) {
  const BadFile& c = GetParam();
  std::string error;
  EXPECT_FALSE(zolhost::load_registry_text(host(), "[KEEP]\nV = 1\n# fine so far\n" + c.text, "bad.reg", &error));
  const std::string where = "bad.reg:" + std::to_string(c.line + 3) + ": ";
  EXPECT_EQ(error.substr(0, where.size()), where) << error;
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(reg().find("KEEP"), nullptr);  // nothing of a bad file is applied
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRegistryFile,
    ::testing::Values(BadFile{"UnclosedKey", "[A\\B\n", 1, "must end with"},
                      BadFile{"EmptyKey", "[ ]\n", 1, "no name"},
                      BadFile{"EmptyNameInPath", "[A\\\\B]\n", 1, "empty name"},
                      BadFile{"TrailingBackslash", "[A\\]\n", 1, "empty name"},
                      BadFile{"NoEquals", "[A]\nJust words\n", 2, "\"name = value\""},
                      BadFile{"NoName", "[A]\n = 5\n", 2, "no name"},
                      BadFile{"NoValue", "[A]\nX =\n", 2, "missing"},
                      BadFile{"NotANumber", "[A]\nX = 12abc\n", 2, "not an integer"},
                      BadFile{"IntegerOverflow", "[A]\nX = 99999999999999999999\n", 2, "an integer too large for 64 bits"},
                      BadFile{"HexOverflow", "[A]\nX = int -0x10000000000000000\n", 2, "an integer too large for 64 bits"},
                      BadFile{"RealAsInteger", "[A]\nX = int 2.5\n", 2, "not a 64-bit integer"},
                      BadFile{"UnquotedText", "[A]\nX = text abc\n", 2, "double quotes"},
                      BadFile{"UnclosedText", "[A]\nX = \"abc\n", 2, "closing quote"},
                      BadFile{"BadEscape", "[A]\nX = \"a\\qb\"\n", 2, "unknown escape"},
                      BadFile{"ShortHexEscape", "[A]\nX = \"\\x4\"\n", 2, "two hexadecimal digits"},
                      BadFile{"TextThenJunk", "[A]\nX = \"a\" b\n", 2, "after the closing quote"},
                      BadFile{"ValueInRemovedKey", "[-A]\nX = 1\n", 2, "cannot hold values"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(RegistryFile, ValueBeforeAnyKeyAndUnreadableFile) {
  std::string error;
  EXPECT_FALSE(zolhost::load_registry_text(host(), "# head\nX = 1\n", "first.reg", &error));
  EXPECT_EQ(error, "first.reg:2: a value stands before the first [key] line");
  EXPECT_FALSE(zolhost::load_registry_file(host(), "/nonexistent/dir/user.reg", &error));
  EXPECT_EQ(error, "/nonexistent/dir/user.reg: the file cannot be read: No such file or directory");
}

// A file that cannot be read whole loads nothing of itself: a folder, a
// read error (this process's own memory file fails at its first byte),
// and text in UTF-16 or UTF-32, named as such.
TEST_F(RegistryFile, AFileNotReadWholeOrNotUtf8IsRefusedAsWhatItIs) {
  const TempFolder folder("zolregistry-whole");
  std::string error;
  EXPECT_FALSE(zolhost::load_registry_file(host(), folder.path(), &error));
  EXPECT_EQ(error, folder.path() + ": it is a folder, not a registry file");
  EXPECT_FALSE(zolhost::load_registry_file(host(), "/proc/self/mem", &error));
  EXPECT_EQ(error, "/proc/self/mem: the file cannot be read whole: Input/output error");
  const struct {
    std::string text;
    const char* encoding;
  } wide[] = {
      {std::string("\xFF\xFE[\0A\0]\0", 8), "UTF-16LE"},
      {std::string("\xFE\xFF\0[\0A\0]", 8), "UTF-16BE"},
      {std::string("\xFF\xFE\0\0[\0\0\0", 8), "UTF-32LE"},
      {std::string("\0\0\xFE\xFF\0\0\0[", 8), "UTF-32BE"},
  };
  for (const auto& w : wide) {
    SCOPED_TRACE(w.encoding);
    const std::string path = folder.file("wide.reg");
    zoltest::write_file(path, w.text + std::string("\0\0\0\0", 4));
    EXPECT_FALSE(zolhost::load_registry_file(host(), path, &error));
    EXPECT_EQ(error, path + ": the file is in " + w.encoding +
                         " (its byte-order mark says so): registry files are read as UTF-8; convert it (iconv -f " +
                         w.encoding + " -t UTF-8 " + path + " > NEW.reg, or save it as UTF-8 in an editor)");
  }
  // The registry is the default still.
  EXPECT_EQ(reg().value("CORE\\PRINTING", "DEFAULT PRINTER")->bytes, "SVG");
  EXPECT_EQ(reg().find("A"), nullptr);
}

TEST_F(RegistryFile, FileOverlaysTheDefault) {
  const TempFolder folder("zolregistry");
  const std::string path = folder.file("user.reg");
  {
    std::ofstream out(path);
    out << "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 1024\nBad = \n";
  }
  std::string error;
  EXPECT_FALSE(zolhost::load_registry_file(host(), path, &error));
  EXPECT_EQ(error.substr(0, path.size() + 3), path + ":3:");
  {
    std::ofstream out(path);
    out << "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 1024\n";
  }
  ASSERT_TRUE(zolhost::load_registry_file(host(), path, &error)) << error;
  EXPECT_EQ(integer_of(reg().value("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Buffer Size")), 1024);
  EXPECT_EQ(integer_of(reg().value("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Color Depth")), 24);
}

TEST_F(RegistryFile, DefaultDefinesAWorkingPrinterAndInstalledFonts) {
  EXPECT_EQ(reg().value("CORE\\PRINTING", "DEFAULT PRINTER")->bytes, "SVG");
  EXPECT_GE(integer_of(reg().value("CORE\\PRINTING", "Buffer Size")), 256);
  EXPECT_GE(integer_of(reg().value("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Buffer Size")), 256);
  EXPECT_EQ(reg().value("CORE\\PRINTING\\PRINTERS\\SVG\\PRINTER SETUP\\OUTPUT", "Protocol")->bytes, "None");
  EXPECT_EQ(reg().value("CORE\\PRINTING\\ALIAS\\FONTS", "ZOL Monospace")->bytes, "<ttf> DejaVu Sans Mono");
  const Registry::Key* fonts = reg().find("CORE\\PRINTING\\FREETYPE\\FONTS");
  ASSERT_NE(fonts, nullptr);
  EXPECT_GE(fonts->keys.size(), 3u);
  // Every code key of every font names an installed file: its "File", or
  // its "Name" and "Type" in the host's font directory (option 4209).
  char directory[256];
  char* area = directory;
  int32_t length = sizeof directory;
  ASSERT_EQ(HOST_CALL(yyrcgef)(0, 4209, 0, 0, 0, &area, &length, 0, env()), 0);
  const std::string font_directory(area, static_cast<size_t>(length));
  for (const auto& font : fonts->keys) {
    const std::string key = "CORE\\PRINTING\\FREETYPE\\FONTS\\" + font->name;
    const Registry::Key* codes = reg().find(key + "\\CODE");
    ASSERT_NE(codes, nullptr) << font->name;
    ASSERT_FALSE(codes->keys.empty()) << font->name;
    for (const auto& code : codes->keys) {
      const std::string code_key = key + "\\CODE\\" + code->name;
      const Registry::Value* file = reg().value(code_key, "File");
      std::string path;
      if (file != nullptr) {
        path = file->bytes;
      } else {
        const Registry::Value* name = reg().value(code_key, "Name");
        const Registry::Value* type = reg().value(code_key, "Type");
        ASSERT_TRUE(name != nullptr && type != nullptr) << code_key;
        path = font_directory + "/" + name->bytes + "." + type->bytes;
      }
      EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
  }
}

// ------------------------------------------------------------ the routines

class RegistryRoutines : public RegistryFile {
 protected:
  RegistryRoutines() {
    EXPECT_TRUE(zolhost::load_registry_text(
        host(), "[T]\nText = \"abcdef\"\nCount = 0x0102030405060708\nReal = 1.5\n[T\\Sub]\n[T\\Other]\n",
        "routines.reg", nullptr, false));
  }
  zolhost::RegistryKey open(const char* path) {
    zolhost::RegistryKey key = nullptr;
    EXPECT_EQ(HOST_CALL(yaaopen)(env(), nullptr, path, static_cast<int32_t>(std::strlen(path)), &key), 0) << path;
    return key;
  }
};

TEST_F(RegistryRoutines, OpenNeedsEveryNameOfThePath) {
  zolhost::RegistryKey key = nullptr;
  struct Case {
    const char* path;
    bool opens;
  };
  for (const Case& c : {Case{"T", true}, Case{"t\\sub", true}, Case{"T\\Missing", false}, Case{"T\\\\Sub", false},
                        Case{"T\\", false}, Case{"\\T", false}, Case{"", false}}) {
    SCOPED_TRACE(c.path);
    const int32_t status = HOST_CALL(yaaopen)(env(), nullptr, c.path, static_cast<int32_t>(std::strlen(c.path)), &key);
    EXPECT_EQ(status == 0, c.opens);
    if (status == 0) {
      EXPECT_EQ(HOST_CALL(yaaclos)(env(), key), 0);
    }
  }
  zolhost::RegistryKey t = open("T");
  ASSERT_EQ(HOST_CALL(yaaopen)(env(), t, "Sub", 3, &key), 0);  // relative to a parent
  EXPECT_EQ(reg().open_handles(), 2u);
  EXPECT_EQ(HOST_CALL(yaaclos)(env(), key), 0);
  EXPECT_EQ(HOST_CALL(yaaclos)(env(), t), 0);
  EXPECT_NE(HOST_CALL(yaaclos)(env(), t), 0);  // a closed key is no key
  EXPECT_EQ(reg().open_handles(), 0u);
}

TEST_F(RegistryRoutines, ValueReadsFollowTheRoomRules) {
  zolhost::RegistryKey t = open("T");
  struct Case {
    const char* name;
    bool with_buffer;
    int32_t room;
    int32_t status;
    int32_t length_after;
    std::string bytes;  // delivered
  };
  const Case cases[] = {
      {"Text", true, 16, 0, 6, "abcdef"},
      {"TEXT", true, 6, 0, 6, "abcdef"},
      {"Text", true, 5, zolhost::kRegistryBufferTooSmall, 6, ""},
      {"Text", false, 0, zolhost::kRegistryBufferTooSmall, 6, ""},
      {"Count", true, 8, 0, 8, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
      {"Count", true, 4, 0, 4, std::string("\x08\x07\x06\x05", 4)},  // an integer cut to its low bytes
      {"Count", true, 1, 0, 1, std::string("\x08", 1)},
      {"Count", false, 0, zolhost::kRegistryBufferTooSmall, 8, ""},
      {"Real", true, 4, zolhost::kRegistryBufferTooSmall, 8, ""},
      {"Missing", true, 77, zolhost::kRegistryNotFound, 77, ""},  // the length stays as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " room " + std::to_string(c.room));
    char buffer[16] = {};
    int32_t type = -1;
    int32_t length = c.room;
    EXPECT_EQ(HOST_CALL(yaaqval)(env(), t, c.name, static_cast<int32_t>(std::strlen(c.name)), &type,
                                 c.with_buffer ? buffer : nullptr, &length, 32, 0),
              c.status);
    EXPECT_EQ(length, c.length_after);
    if (c.status == 0) {
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.bytes);
    }
  }
  HOST_CALL(yaaclos)(env(), t);
}

TEST_F(RegistryRoutines, KeyFiguresAndEnumeration) {
  zolhost::RegistryKey t = open("T");
  int32_t subkeys = 0, longest_subkey = 0, values = 0, longest_name = 0, longest_data = 0;
  EXPECT_EQ(HOST_CALL(yaaqkey)(env(), t, &subkeys, &longest_subkey, &values, &longest_name, &longest_data, 0x4020, 0),
            0);
  EXPECT_EQ(subkeys, 2);
  EXPECT_EQ(longest_subkey, 5);
  EXPECT_EQ(values, 3);
  EXPECT_EQ(longest_name, 5);
  EXPECT_EQ(longest_data, 8);
  char name[16];
  int32_t name_length = sizeof name;
  EXPECT_EQ(HOST_CALL(yaaekey)(env(), t, 1, name, &name_length, 0x4020, 0), 0);
  EXPECT_EQ(std::string(name, static_cast<size_t>(name_length)), "Other");
  name_length = sizeof name;
  EXPECT_NE(HOST_CALL(yaaekey)(env(), t, 2, name, &name_length, 0x4020, 0), 0);
  char data[16];
  int32_t data_length = 4;
  int32_t type = 0;
  name_length = sizeof name;
  EXPECT_EQ(HOST_CALL(yaaeval)(env(), t, 1, name, &name_length, &type, data, &data_length, 0x4020, 0), 0);
  EXPECT_EQ(std::string(name, static_cast<size_t>(name_length)), "Count");
  EXPECT_EQ(data_length, 4);
  EXPECT_EQ(type, zolhost::kRegistryInteger);
  name_length = 2;
  data_length = sizeof data;
  EXPECT_EQ(HOST_CALL(yaaeval)(env(), t, 0, name, &name_length, &type, data, &data_length, 0x4020, 0),
            zolhost::kRegistryBufferTooSmall);
  EXPECT_EQ(name_length, 4);
  HOST_CALL(yaaclos)(env(), t);
  EXPECT_EQ(reg().open_handles(), 0u);
}

// Registries that start from one shared tree read it until one of them
// changes: the change is that registry's own (the others, and the tree,
// keep what they read), its open keys follow it to its own copy, and what
// it last missed is still said after the copy.
TEST_F(RegistryRoutines, RegistriesSharingATreeChangeApart) {
  Registry first;
  std::string error;
  ASSERT_TRUE(first.load("[T]\nCount = 1\n[T\\Sub]\nName = \"sub\"\n", "shared.reg", &error)) << error;
  const Registry::Tree tree = first.share();
  reg().start_from(tree);
  Registry other;
  other.start_from(tree);
  EXPECT_EQ(reg().find("T"), other.find("T"));        // one tree, read by both

  zolhost::RegistryKey sub = open("T\\Sub");
  int32_t type = 0;
  int32_t length = 8;
  char buffer[8];
  EXPECT_EQ(HOST_CALL(yaaqval)(env(), sub, "Missing", 7, &type, buffer, &length, 32, 0), zolhost::kRegistryNotFound);
  reg().set_integer("T", "Count", 2);  // reg() copies the tree here
  EXPECT_EQ(reg().last_missing(), "value \"Missing\" of key T\\Sub");
  EXPECT_NE(reg().find("T"), other.find("T"));
  EXPECT_EQ(integer_of(reg().value("T", "Count")), 2);
  EXPECT_EQ(integer_of(other.value("T", "Count")), 1);
  EXPECT_EQ(integer_of(first.value("T", "Count")), 1);

  // The key opened before the copy reads the copy.
  reg().set_text("T\\Sub", "Name", "changed");
  length = sizeof buffer;
  ASSERT_EQ(HOST_CALL(yaaqval)(env(), sub, "Name", 4, &type, buffer, &length, 32, 0), 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "changed");
  EXPECT_EQ(other.value("T\\Sub", "Name")->bytes, "sub");
  // A key removed takes its open handles with it.
  reg().remove_key("T\\Sub");
  EXPECT_NE(HOST_CALL(yaaclos)(env(), sub), 0);
  EXPECT_NE(other.find("T\\Sub"), nullptr);

  // A registry changed apart can be shared again.
  Registry later;
  later.start_from(reg().share());
  EXPECT_EQ(integer_of(later.value("T", "Count")), 2);
  EXPECT_EQ(later.find("T\\Sub"), nullptr);
  // Every new registry reads the built-in default, however another changed it.
  Registry fresh;
  EXPECT_NE(fresh.find("CORE\\PRINTING\\PRINTERS\\SVG"), nullptr);
  Registry changed;
  changed.remove_key("CORE");
  EXPECT_EQ(changed.find("CORE\\PRINTING"), nullptr);
  EXPECT_NE(Registry().find("CORE\\PRINTING\\PRINTERS\\SVG"), nullptr);
}


// A key path as deep as a file makes it (a million names, 2 MB on one key
// line, a thousand values under it): the registry reads it, finds, opens and names its deepest key,
// copies it on a change to a shared tree, removes it (by a removal line
// too) and takes it apart, with no recursion over the depth (the sanitizer
// build's stack would not hold a million frames).
TEST_F(RegistryRoutines, AMillionNamesDeepIsReadCopiedRemovedAndFreed) {
  constexpr int kDepth = 1000000;
  std::string path = "K";
  for (int k = 1; k < kDepth; ++k) path += "\\K";
  const std::string key_line = "[" + path + "]\nDeep = 7\n";
  // A thousand values under the key, one of them removed again: each goes
  // to the key of its key line (the path is neither copied nor walked per
  // value).
  std::string values;
  for (int k = 0; k < 1000; ++k) {
    values += 'V';
    values += std::to_string(k);
    values += " = ";
    values += std::to_string(k);
    values += '\n';
  }
  values += "V500 = -\n";
  std::string error;

  Registry first;
  ASSERT_TRUE(first.load(key_line + values, "deep.reg", &error)) << error;
  ASSERT_NE(first.value(path, "Deep"), nullptr);
  EXPECT_EQ(integer_of(first.value(path, "Deep")), 7);
  ASSERT_NE(first.value(path, "V999"), nullptr);
  EXPECT_EQ(integer_of(first.value(path, "V999")), 999);
  EXPECT_EQ(first.value(path, "V500"), nullptr);
  EXPECT_EQ(first.find(path)->values.size(), 1000u);
  EXPECT_EQ(Registry::path_of(first.find(path)), path);

  // Shared, then changed: the change copies the whole deep tree, and an
  // open handle on the deepest key follows it to the copy.
  reg().start_from(first.share());
  zolhost::RegistryKey deepest = nullptr;
  ASSERT_EQ(HOST_CALL(yaaopen)(env(), nullptr, path.data(), static_cast<int32_t>(path.size()), &deepest), 0);
  reg().set_integer(path, "Deep", 8);
  int32_t type = 0;
  int64_t value = 0;
  int32_t length = sizeof value;
  ASSERT_EQ(HOST_CALL(yaaqval)(env(), deepest, "Deep", 4, &type, &value, &length, 32, 0), 0);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(integer_of(first.value(path, "Deep")), 7);  // the shared tree is as it was

  // Removed: the handle goes with it, and the tree is freed key by key.
  reg().remove_key("K");
  EXPECT_EQ(reg().find("K"), nullptr);
  EXPECT_NE(HOST_CALL(yaaclos)(env(), deepest), 0);

  // A file that makes the path and then removes it.
  Registry removed;
  ASSERT_TRUE(removed.load(key_line + "[-K]\n", "deep-removed.reg", &error)) << error;
  EXPECT_EQ(removed.find("K"), nullptr);
  EXPECT_NE(removed.find("CORE\\PRINTING\\PRINTERS\\SVG"), nullptr);
}

}  // namespace
}  // namespace zoltest
