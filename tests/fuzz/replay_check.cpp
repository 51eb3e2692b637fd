// The checked replay the driver's fuzz targets share.
#include "replay_check.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_files.h"
#include "host_kept_files.h"
#include "host_registry.h"
#include "loader.h"
#include "player.h"
#include "script.h"
#include "svg_check.h"
#include "zolhost.h"

namespace zolfuzz {

const Setting kSettings[] = {
    {"plain", ""},
    {"gzip", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nCompression Enabled = \"ALWAYS\"\n"
             "Compression Method = \"DEFLATE\"\nCompression Header = \"GZIP\"\n"},
    {"zlib", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nCompression Enabled = \"ALWAYS\"\n"
             "Compression Method = \"DEFLATE\"\nCompression Header = \"ZLIB\"\n"},
    {"every option", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nDTD = 1\nclipPath = 1\nTooltips = 1\n"
                     "Animation = 1\nTransparency = 1\nControl Buttons = \"ALWAYS\"\n"
                     "Page Layout = \"OVERLAYED\"\n"},
    {"embedded fonts", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nFont Embedding = \"ALWAYS\"\nTooltips = 1\n"},
    {"small records", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nBuffer Size = 64\nVersion = \"SVG Tiny 1.2\"\n"
                      "DTD = 1\nTooltips = 1\nControl Buttons = \"ALWAYS\"\n"},
};
const int kSettingCount = sizeof kSettings / sizeof kSettings[0];

const char* const kEncodings[] = {"", "Latin-1", "Windows-1252"};
const int kEncodingCount = sizeof kEncodings / sizeof kEncodings[0];

namespace {

int64_t g_checked = 0;
int64_t g_replays = 0;
int64_t g_begun = 0;
std::chrono::steady_clock::time_point g_started;

// What the process replayed, said when it ends: the fuzzer's own figures
// count inputs, and an input may begin several documents (an open that
// answers success begins one; a close, the next open or the end of the
// script ends it). Documents checked are those a close wrote.
void report_counts() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
  const double per_second = seconds > 0 ? 1.0 / seconds : 0.0;
  std::fprintf(stderr,
               "zolfuzz: %lld replays, %lld documents begun, %lld written and checked in %.1f s: "
               "%.0f replays, %.0f documents per second\n",
               static_cast<long long>(g_replays), static_cast<long long>(g_begun), static_cast<long long>(g_checked),
               seconds, static_cast<double>(g_replays) * per_second, static_cast<double>(g_begun) * per_second);
}

[[noreturn]] void fault(const std::string& what, const std::string& detail = "") {
  std::fprintf(stderr, "zolfuzz: %s\n", what.c_str());
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.substr(0, 2000).c_str());
  std::abort();
}

// The folder the documents are written in: one per process, removed with
// what is in it (the last document, the images written beside documents)
// when the process ends.
const std::string& work_folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zolfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fault("cannot make a work folder");
    return pattern;
  }();
  // Registered once the name is made, so that it runs before the name is
  // destroyed.
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(work_folder(), ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  return folder;
}

// A process replays thousands of small documents, each of which makes and
// releases its blocks, temporary file and destination: its freed memory is
// kept for the next document rather than handed back to the system (and
// faulted in again), and its files go to memory-backed storage when the
// system has it and no TMPDIR was chosen.
void keep_memory_and_use_shared_memory_files() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const char* chosen = std::getenv("TMPDIR");
  struct stat shm {};
  if ((chosen == nullptr || *chosen == '\0') && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
      access("/dev/shm", W_OK | X_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 1);
}

// What every document of the process shares, made once: the registry of
// every setting (a document's host reads it until something changes it),
// the module's path, and the font files the driver reads, kept in memory.
struct Shared {
  zolhost::Registry::Tree registries[std::size(kSettings)];
  std::string module;

  Shared() {
    keep_memory_and_use_shared_memory_files();
    for (int k = 0; k < kSettingCount; ++k) {
      zolhost::Registry registry;
      std::string problem;
      if (!registry.load(kSettings[k].registry, kSettings[k].name, &problem))
        fault("the setting's registry does not load: " + problem);
      registries[k] = registry.share();
    }
    // A module that does not load would make every replay a quick failure.
    module = zolhost::ModuleLoader::default_path();
    zolhost::Host host;
    zolhost::ModuleLoader loader;
    if (!loader.load(host, module)) fault("the module does not load: " + loader.error());
    zolhost::keep_read_files(int64_t{256} << 20);
    g_started = std::chrono::steady_clock::now();
    std::atexit(report_counts);
  }
};

const Shared& shared() {
  static const Shared* const made = new Shared();
  return *made;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A GZIP or ZLIB stream inflated; the document text stands as it is.
std::string inflated(const std::string& bytes) {
  const bool gzip = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1F && static_cast<uint8_t>(bytes[1]) == 0x8B;
  const bool zlib = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x78 &&
                    ((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1])) % 31 == 0;
  if (!gzip && !zlib) return bytes;
  std::string error;
  std::string out = zoltest::inflated(bytes, 15 + 32, &error);
  if (!error.empty()) fault("a compressed document does not inflate whole: " + error);
  return out;
}

// A close with no document open answers success and writes nothing. The
// pools are checked at the script's last call: before it, the caller may
// still hold what the driver gave it (aggregates, fonts, lists).
void check_closed_document(zolhost::Host& host, const std::string& path, bool last) {
  if (access(path.c_str(), F_OK) == 0) {
    ++g_checked;
    const std::string document = inflated(read_bytes(path));
    const std::string error = zoltest::svg_error(document);
    if (!error.empty()) fault("a closed document is not sound: " + error, document);
    std::remove(path.c_str());
  }
  if (zolhost::open_file_count(host) != 0) fault("a file is left open after a close");
  if (zolhost::temporary_file_count(host) != 0) fault("a temporary file is left after a close");
  if (!last) return;
  const auto pools = host.pools_with_blocks();
  if (!pools.empty()) {
    std::string names;
    for (const auto& [name, blocks] : pools) names += " " + name + "(" + std::to_string(blocks) + ")";
    fault("blocks left after the last close:" + names);
  }
}

}  // namespace

std::string quoted(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
  return out;
}

bool replay_checked(const std::string& text, int setting, const std::string& encoding) {
  svgplay::Script script;
  svgplay::ScriptError error;
  if (!svgplay::parse_script(text, "fuzz", &script, &error)) return false;
  replay_checked(script, setting, encoding);
  return true;
}

void replay_checked(const svgplay::Script& script, int setting, const std::string& encoding) {
  const Shared& common = shared();
  ++g_replays;
  zolhost::Host host;
  zolhost::registry(host).start_from(common.registries[setting % kSettingCount]);

  svgplay::PlayOptions options;
  options.module_path = common.module;
  options.output = work_folder() + "/document.svg";
  options.keep_going = true;
  options.encoding = encoding;
  options.after_open = [](const svgplay::Call&) { ++g_begun; };
  options.after_close = [&host, &script](const svgplay::Call& close, const std::string& path) {
    check_closed_document(host, path, &close == &script.calls.back());
  };
  // A host routine that stopped the replay (it threw) is a fault; so is a
  // block handed to a pool that did not give it, which the host counts.
  // Both are known by the host's and the player's own signals, never by
  // the words of the report, which also holds texts of the script's.
  std::string stopped;
  options.after_host_stop = [&stopped](const svgplay::Call& call, const std::string& what) {
    stopped = std::string(call.spec->name) + " on line " + std::to_string(call.line) + ": " + what;
  };
  std::remove(options.output.c_str());

  // What the replay reports is kept in memory, to be shown with a fault.
  char* report = nullptr;
  size_t report_size = 0;
  FILE* err = open_memstream(&report, &report_size);
  FILE* out = std::fopen("/dev/null", "w");
  if (err == nullptr || out == nullptr) fault("cannot open the report streams");
  svgplay::play(host, script, options, out, err);
  std::fclose(out);
  std::fclose(err);
  const std::string said(report, report_size);
  std::free(report);
  if (host.foreign_releases() != 0)
    fault(std::to_string(host.foreign_releases()) + " block(s) handed to a pool that did not give them", said);
  if (!stopped.empty()) fault("the host stopped the replay: " + stopped, said);
}

int64_t documents_checked() { return g_checked; }

}  // namespace zolfuzz
