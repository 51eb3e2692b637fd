// svgplay's one list of the keys and values the driver reads under a
// printer's registry key (behind its warning about a name the driver never
// reads) held against what the driver does read: every key and value it
// asks for under the printer's key is on the list, and every name on the
// list is asked for by one of a few documents. A reader that gains or loses
// a name fails here until the list follows.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host_options.h"
#include "host_registry.h"
#include "player.h"
#include "script.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

const std::string kSource = ZOL_SOURCE_DIR;
const std::string kPrinter = "CORE\\PRINTING\\PRINTERS\\SVG";

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The list's row for a key path below the printer's key, else the row of
// the nearest key above it; null when none.
const svgplay::PrinterRegistryKey* row_at_or_above(std::string path, bool* exact) {
  *exact = true;
  for (;;) {
    for (const svgplay::PrinterRegistryKey& row : svgplay::printer_registry_keys())
      if (same(row.path, path)) return &row;
    *exact = false;
    if (path.empty()) return nullptr;
    const size_t cut = path.find_last_of('\\');
    path = cut == std::string::npos ? "" : path.substr(0, cut);
  }
}

// Every key and value the driver asks for while it replays `script_file`
// with the registry files `registries`, as "PATH" and "PATH|NAME".
void collect_reads(const std::string& script_file, const std::vector<std::string>& registries,
                   const std::string& folder, std::set<std::string>* reads, bool host_paper = true) {
  svgplay::Script script;
  svgplay::ScriptError error;
  ASSERT_TRUE(svgplay::parse_script(zoltest::read_file(script_file), script_file, &script, &error)) << error.message;
  zolhost::Host host;
  zolhost::registry(host).record_reads(reads);
  if (!host_paper) {
    // A host that names no paper: the driver takes the printer's own.
    zolhost::PrintOptions& print = zolhost::print_options(host);
    print.paper.clear();
    print.paper_width = 0;
    print.paper_height = 0;
  }
  svgplay::PlayOptions options;
  options.output = folder + "/doc.svg";
  options.registries = registries;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = svgplay::play(host, script, options, out, err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, svgplay::kExitOk) << script_file;
  zolhost::registry(host).record_reads(nullptr);
}

TEST(SvgplayRegistryNames, TheListIsWhatTheDriverReadsUnderThePrintersKey) {
  const zoltest::TempFolder temp("svgplay-registry-names");
  const std::string examples = kSource + "/examples/";
  std::set<std::string> reads;
  collect_reads(examples + "every-call.play", {}, temp.path(), &reads);
  collect_reads(examples + "every-call.play", {examples + "embedded-fonts.reg", examples + "paged-list.reg"},
                temp.path(), &reads);
  collect_reads(examples + "images.play", {examples + "compressed.reg", examples + "document-type.reg"}, temp.path(),
                &reads);
  // A page of the printer's own paper, and a font asked for without a
  // typeface.
  zoltest::write_file(temp.path() + "/plain.play",
                      "open\npage\nfont f size=120\nuse-font f\ntext 10 10 \"a\"\nline 0 0 5 5\nend-page\nclose\n");
  collect_reads(temp.path() + "/plain.play", {}, temp.path(), &reads, false);

  // What the driver read under the printer's key, by path below it.
  std::set<std::string> keys_read;    // lower case
  std::set<std::string> values_read;  // "path|name", lower case
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const std::string& read : reads) {
    if (read.size() < kPrinter.size() || !same(read.substr(0, kPrinter.size()), kPrinter)) continue;
    std::string rest = read.substr(kPrinter.size());
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '|') continue;  // another printer's key
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    const size_t bar = rest.find('|');
    const std::string path = rest.substr(0, bar);
    bool exact = false;
    const svgplay::PrinterRegistryKey* row = row_at_or_above(path, &exact);
    ASSERT_NE(row, nullptr) << read;
    if (!exact) {
      EXPECT_TRUE(row->named_keys) << "the driver reads the key " << read << ", which the list lacks";
      continue;
    }
    keys_read.insert(lower(path));
    if (bar == std::string::npos || row->named_values) continue;
    const std::string name = rest.substr(bar + 1);
    bool listed = false;
    for (const svgplay::ValueRule& value : row->values) listed = listed || same(value.name, name);
    EXPECT_TRUE(listed) << "the driver reads the value '" << name << "' of " << path << ", which the list lacks";
    values_read.insert(lower(path + "|" + name));
  }
  // Every name of the list is read (but "File", which svgplay reads).
  for (const svgplay::PrinterRegistryKey& row : svgplay::printer_registry_keys()) {
    const std::string path = row.path;
    if (!path.empty()) {
      EXPECT_EQ(keys_read.count(lower(path)), 1u) << "the driver never opens " << path;
    }
    for (const char* key : row.keys) {
      const std::string below = path.empty() ? key : path + "\\" + key;
      EXPECT_EQ(keys_read.count(lower(below)), 1u) << "the driver never opens " << below;
    }
    for (const svgplay::ValueRule& value : row.values) {
      if (same(value.name, "File")) continue;
      EXPECT_EQ(values_read.count(lower(path + "|" + value.name)), 1u)
          << "the driver never reads the value '" << value.name << "' of " << path;
    }
  }
}

// The same for the values of the printer's protocol ("None"): what the
// driver asks for there is the list (a protocol that encodes characters,
// so that their start byte is read too).
TEST(SvgplayRegistryNames, TheProtocolListIsWhatTheDriverReadsUnderTheProtocolsKey) {
  const zoltest::TempFolder temp("svgplay-protocol-names");
  zoltest::write_file(temp.path() + "/protocol.reg", "[CORE\\PRINTING\\PROTOCOLS\\None]\nCharacters Encoded = \"~\"\n");
  std::set<std::string> reads;
  collect_reads(kSource + "/examples/bar-chart.play", {temp.path() + "/protocol.reg"}, temp.path(), &reads);
  const std::string key = "CORE\\PRINTING\\PROTOCOLS\\None|";
  std::set<std::string> read;
  for (const std::string& r : reads)
    if (r.size() > key.size() && same(r.substr(0, key.size()), key)) read.insert(r.substr(key.size()));
  std::set<std::string> listed;
  for (const svgplay::ValueRule& value : svgplay::protocol_registry_values()) listed.insert(value.name);
  EXPECT_EQ(read, listed);
  EXPECT_EQ(svgplay::printer_protocol(zolhost::Registry(), "SVG"), "None");
}

}  // namespace
