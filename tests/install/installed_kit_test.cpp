// The installed kit as a program outside this tree uses it: the tree is
// installed into a scratch prefix; every installed header compiles alone
// with -I PREFIX/include, at the language level the package asks of a
// program (its targets' cxx_std_NN) and at the tree's own; a CMake project of its own (the example host
// program, examples/host-program) finds the package, builds against the
// installed substitute host and draws a named page with a link with the
// installed module; the installed svgplay loads the installed module, and
// a copy of it without a module beside it loads nothing else.
//
// A second project built the same way (kit-program/, kit_checks) drives
// many documents as a program does: documents in sequence and two open at
// once, each as drawn alone (hot spots, page names and descriptions never
// cross documents, pages of the same name on devices with pictures of
// their own included); another thread refused while the host's thread draws
// on, every setter of the host refused from another thread and every
// reader of its records answering nothing of the host's there; a second
// opening refused; hosts replaced in either order, and none; two hosts
// alive; a forked child that leaves the parent's document and files alone
// however it ends; the failures a program must see, by status and name;
// 10,000 documents in a flat memory; documents abandoned by the program's
// exception, a destination changed while a document is open, a newer host
// made while one is open, a printer the registry lacks, what the host's
// picture is given with no document open; a host that goes before its
// tasks and devices and the module unloaded with a document open
// (kit_orders.cpp), documents that always overlap; and a program built
// without sanitizer flags against the kit (of a sanitized tree too).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_link_areas.h"
#include "processes.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zoltest::ProgramRun;
using zoltest::run_program;

// Flags a program linking this build's (sanitized) host library needs.
std::vector<std::string> sanitizer_flags() {
  std::vector<std::string> flags;
  if (ZOL_SANITIZE) flags = {"-fsanitize=address,undefined"};
  return flags;
}

class InstalledKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new zoltest::TempFolder("zolinstall");
    prefix_ = scratch_->file("prefix");
    const ProgramRun r = run_program(ZOL_CMAKE, {"--install", ZOL_BINARY_DIR, "--prefix", prefix_});
    install_log_ = r.out + r.err;
    installed_ = r.status == 0;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << install_log_; }

  static std::string module() { return prefix_ + "/lib/zolpdsvg/libzolpdsvg.so"; }

  // Configures and builds a project of this tree's against the installed
  // kit, in the scratch folder `build`; the CMake run's words on failure.
  static ProgramRun build_project(const std::string& source, const std::string& build,
                                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> configure = {"-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix_,
                                          "-DCMAKE_CXX_COMPILER=" ZOL_CXX};
    configure.insert(configure.end(), options.begin(), options.end());
    for (const std::string& flag : sanitizer_flags()) {
      configure.push_back("-DCMAKE_CXX_FLAGS=" + flag);
      configure.push_back("-DCMAKE_EXE_LINKER_FLAGS=" + flag);
    }
    ProgramRun r = run_program(ZOL_CMAKE, configure);
    if (r.status != 0) return r;
    ProgramRun built = run_program(ZOL_CMAKE, {"--build", build});
    built.out = r.out + built.out;
    return built;
  }

  // The kit's checks (kit-program/), built once; "" when they did not build
  // (the failure is the test's).
  static std::string kit_checks() {
    static std::string program = [] {
      const std::string build = scratch_->file("kit-checks");
      const ProgramRun r = build_project(std::string(ZOL_SOURCE_DIR) + "/tests/install/kit-program", build);
      if (r.status != 0) {
        ADD_FAILURE() << r.out << r.err;
        return std::string();
      }
      return build + "/kit_checks";
    }();
    return program;
  }

  // Runs one check with its documents in a folder of its own.
  static ProgramRun check(const std::vector<std::string>& args) {
    if (kit_checks().empty()) return ProgramRun{};
    fs::create_directories(args.back());
    return run_program(kit_checks(), args);
  }
  // Documents A and B, each drawn alone on a host of its own: the folder
  // that holds them, made once.
  static std::string alone() {
    static std::string folder = [] {
      const std::string made = scratch_->file("alone");
      const ProgramRun r = check({"alone", made});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      return made;
    }();
    return folder;
  }

  // The lines a check printed, "WHAT = ANSWER", as WHAT -> ANSWER.
  static std::map<std::string, std::string> answers(const std::string& out) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(" = ");
      if (at != std::string::npos) lines[line.substr(0, at)] = line.substr(at + 3);
    }
    return lines;
  }

  static zoltest::TempFolder* scratch_;
  static std::string prefix_;
  static std::string install_log_;
  static bool installed_;
};
zoltest::TempFolder* InstalledKit::scratch_ = nullptr;
std::string InstalledKit::prefix_;
std::string InstalledKit::install_log_;
bool InstalledKit::installed_ = false;

// The language levels the installed package's targets ask of a program
// (cxx_std_NN in its CMake files), each once.
std::set<std::string> stated_levels(const std::string& prefix) {
  std::set<std::string> levels;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(prefix) / "lib" / "cmake" / "zolpdsvg")) {
    const std::string text = zoltest::read_file(entry.path().string());
    for (size_t at = text.find("cxx_std_"); at != std::string::npos; at = text.find("cxx_std_", at + 1)) {
      size_t end = at + 8;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end > at + 8) levels.insert(text.substr(at + 8, end - at - 8));
    }
  }
  return levels;
}

TEST_F(InstalledKit, EveryHeaderCompilesAloneFromTheIncludeFolder) {
  const fs::path include = fs::path(prefix_) / "include";
  std::vector<std::string> headers;
  for (const auto& entry : fs::recursive_directory_iterator(include / "zolpdsvg"))
    if (entry.path().extension() == ".h") headers.push_back(fs::relative(entry.path(), include).string());
  ASSERT_GE(headers.size(), 22u);  // the host interface's and the substitute host's
  // The package states one level, the one a program gets from it.
  std::set<std::string> levels = stated_levels(prefix_);
  ASSERT_EQ(levels.size(), 1u) << "the package asks one language level of a program";
  levels.insert("20");  // the tree's own
  for (const std::string& level : levels) {
    int compiled = 0;
    for (const std::string& header : headers) {
      const std::string source = scratch_->file("header.cpp");
      zoltest::write_file(source, "#include <" + header + ">\n");
      std::vector<std::string> args = {"-std=c++" + level, "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
                                       "-I", include.string(), source};
      const ProgramRun r = run_program(ZOL_CXX, args);
      EXPECT_EQ(r.status, 0) << header << " as C++" << level << ":\n" << r.err;
      if (r.status == 0) ++compiled;
    }
    std::printf("installed headers compiled alone as C++%s with -I %s: %d of %zu\n", level.c_str(), include.c_str(),
                compiled, headers.size());
  }
}

TEST_F(InstalledKit, AnOutsideProjectFindsThePackageAndDrawsANamedPageWithALink) {
  const std::string build = scratch_->file("host-program");
  ProgramRun r = build_project(std::string(ZOL_SOURCE_DIR) + "/examples/host-program", build);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // find_package gave the installed headers and module.
  EXPECT_NE(r.out.find("headers in " + prefix_ + "/include, module " + module()), std::string::npos) << r.out;
  EXPECT_EQ(zoltest::read_file(build + "/module-path"), module());

  const std::string page = scratch_->file("page.svg");
  r = run_program(build + "/host_program", {module(), page});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::printf("%s", r.out.c_str());
  const std::string svg = zoltest::read_file(page);
  ASSERT_FALSE(svg.empty());
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("drawn by host_program"), std::string::npos);
  EXPECT_NE(svg.find("<rect"), std::string::npos);
  // The hot spot of the page named "Sales" (taken for that page only), its
  // tooltip, and the page's description.
  EXPECT_NE(svg.find("<a xlink:href=\"https://example.org/sales/q1\">"), std::string::npos) << svg;
  EXPECT_NE(svg.find("First quarter"), std::string::npos);
  EXPECT_NE(svg.find("Sales of the first quarter"), std::string::npos);

  // A failure says what the host noted of it: the path and the reason.
  const std::string nowhere = scratch_->file("no-folder/page.svg");
  r = run_program(build + "/host_program", {module(), nowhere});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("host: cannot write " + nowhere + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("host_program: "), std::string::npos) << r.err;

  // A name that ends in '/' names a folder: the earlier document stays.
  const std::string earlier = zoltest::read_file(page);
  r = run_program(build + "/host_program", {module(), page + "/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("host: cannot write " + page + "/: " + page + " is not a folder"), std::string::npos) << r.err;
  EXPECT_EQ(zoltest::read_file(page), earlier);
}

// The language level of a build's compile lines, from its flags
// ("-std=c++17" or "-std=gnu++17": "17"); "" when none is given.
std::string compiled_level(const std::string& build) {
  const std::string flags = zoltest::read_file(build + "/CMakeFiles/host_program.dir/flags.make");
  const size_t at = flags.find("++", flags.find("-std="));
  return at == std::string::npos || flags.find("-std=") == std::string::npos ? "" : flags.substr(at + 2, 2);
}

// The example host program builds at the level a user gives it, C++17 (the
// level the kit serves) when none is given; and without CMake, from the
// link line docs/program.md gives.
TEST_F(InstalledKit, TheExampleBuildsAtTheLevelGivenAndWithoutCMake) {
  const std::string source = std::string(ZOL_SOURCE_DIR) + "/examples/host-program";
  for (const char* level : {"", "17", "20"}) {
    SCOPED_TRACE(*level != '\0' ? level : "no level given");
    const std::string build = scratch_->file(std::string("host-program-level") + level);
    std::vector<std::string> options;
    if (*level != '\0') options.push_back(std::string("-DCMAKE_CXX_STANDARD=") + level);
    const ProgramRun r = build_project(source, build, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(compiled_level(build), *level != '\0' ? level : "17");
  }
  // docs/program.md: -I P/include and the host's library with what it
  // links, libpng and libdl.
  const std::string program = scratch_->file("host-program-by-hand");
  std::vector<std::string> args = {"-std=c++17", "-I", prefix_ + "/include", source + "/host_program.cpp",
                                   prefix_ + "/lib/zolpdsvg/libzolhost.a", "-lpng", "-ldl", "-o", program};
  for (const std::string& flag : sanitizer_flags()) args.insert(args.begin(), flag);
  ProgramRun r = run_program(ZOL_CXX, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string page = scratch_->file("page-by-hand.svg");
  r = run_program(program, {module(), page});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_SVG_SOUND(zoltest::read_file(page));
}

TEST_F(InstalledKit, TwoDocumentsOpenAtOnceAreEachAsDrawnAlone) {
  const std::string together = scratch_->file("together");
  const ProgramRun r = check({"interleaved", together});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["the two devices have output references of their own"], "yes");
  EXPECT_EQ(said["end of B"], "0x00000000 kOk");
  EXPECT_EQ(said["end of A"], "0x00000000 kOk");
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::string svg = zoltest::read_file(together + "/" + name + ".svg");
    ASSERT_FALSE(svg.empty());
    EXPECT_SVG_SOUND(svg);
    EXPECT_EQ(svg, zoltest::read_file(alone() + "/" + name + ".svg"));
    // Each names its own image, beside it, and its own hot spot.
    EXPECT_NE(svg.find(std::string("xlink:href=\"") + name + "_1.png\""), std::string::npos);
    EXPECT_NE(svg.find(std::string("https://example.org/") + name), std::string::npos);
    const std::string image = zoltest::read_file(together + "/" + name + "_1.png");
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(image, zoltest::read_file(alone() + "/" + name + "_1.png"));
  }
  EXPECT_NE(zoltest::read_file(together + "/a_1.png"), zoltest::read_file(together + "/b_1.png"));
}

// What a program gives for one document (its hot spot, page name and
// description) reaches that document only, nothing cleared by the program:
// in sequence on one host (A, B, C without a name, description or hot
// spot, A again) and two open at once, each document is as drawn alone.
TEST_F(InstalledKit, DocumentsInSequenceAndAtOnceGetOnlyTheirOwnPictures) {
  const struct {
    const char* check;
    std::vector<std::pair<const char*, char>> documents;  // file, the document drawn alone it equals
  } cases[] = {
      {"sequence", {{"1/a", 'a'}, {"2/b", 'b'}, {"3/c", 'c'}, {"4/a", 'a'}}},
      {"interleaved", {{"a", 'a'}, {"b", 'b'}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.check);
    const std::string dir = scratch_->file(std::string("pictures-") + c.check);
    const ProgramRun r = check({c.check, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& [file, letter] : c.documents) {
      SCOPED_TRACE(file);
      const std::string svg = zoltest::read_file(dir + "/" + file + ".svg");
      ASSERT_FALSE(svg.empty());
      EXPECT_SVG_SOUND(svg);
      EXPECT_EQ(svg, zoltest::read_file(alone() + "/" + std::string(1, letter) + ".svg"));
    }
  }
  // The alone documents differ where their pictures do: C has no hot spot.
  const std::string c_alone = zoltest::read_file(alone() + "/c.svg");
  EXPECT_EQ(c_alone.find("https://example.org/"), std::string::npos);
  EXPECT_EQ(c_alone.find("The page of document"), std::string::npos);
  EXPECT_NE(zoltest::read_file(alone() + "/a.svg").find("The page of document a"), std::string::npos);
  const ProgramRun r = check({"sequence", scratch_->file("pictures-kept")});
  EXPECT_EQ(answers(r.out)["link areas kept after the documents"], "1") << r.out;
}

// Pages of the same name on two devices open at once, calls interleaved:
// each document takes only the hot spot, name and description given for
// its own device (A's before the openings, B's while both are open), as
// drawn alone with the host's picture; the next document on A's device,
// given nothing, takes none of the first's, and the device lets them go.
TEST_F(InstalledKit, SameNamedPagesOnDevicesOfTheirOwnGetOnlyTheirOwnPictures) {
  const std::string dir = scratch_->file("same-name");
  const ProgramRun r = check({"same-name", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["end of A"], "0x00000000 kOk");
  EXPECT_EQ(said["end of B"], "0x00000000 kOk");
  EXPECT_EQ(said["A's device keeps hot spots"], "1") << r.out;
  EXPECT_EQ(said["A's device keeps hot spots after C"], "0") << r.out;
  EXPECT_EQ(said["the host keeps hot spots"], "0") << r.out;
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const std::string svg = zoltest::read_file(dir + "/together/" + name + ".svg");
    ASSERT_FALSE(svg.empty());
    EXPECT_SVG_SOUND(svg);
    EXPECT_EQ(svg, zoltest::read_file(dir + "/alone/" + name + ".svg"));
  }
  // What tells them apart: A's and B's own hot spots and descriptions, none in C.
  const std::string a = zoltest::read_file(dir + "/together/a.svg");
  const std::string b = zoltest::read_file(dir + "/together/b.svg");
  const std::string c = zoltest::read_file(dir + "/together/c.svg");
  EXPECT_NE(a.find("https://example.org/a"), std::string::npos);
  EXPECT_EQ(a.find("https://example.org/b"), std::string::npos);
  EXPECT_NE(b.find("https://example.org/b"), std::string::npos);
  EXPECT_EQ(b.find("https://example.org/a"), std::string::npos);
  EXPECT_NE(b.find("The page of document b"), std::string::npos);
  EXPECT_EQ(c.find("https://example.org/"), std::string::npos);
  EXPECT_EQ(c.find("The page of document"), std::string::npos);
}

// A forked child never removes, empties or replaces the parent's document,
// its images or its temporary files, whether it returns (its host and
// devices unwind), exits, or ends the inherited document; with an earlier
// file at the path or none, the parent's end then writes the document as
// drawn alone, and nothing else is left in the folder.
TEST_F(InstalledKit, AForkedChildLeavesTheParentsFilesAlone) {
  const std::string expected = zoltest::read_file(alone() + "/a.svg");
  for (const char* mode : {"returns", "exits", "closes"}) {
    for (const char* earlier : {"with", "without"}) {
      SCOPED_TRACE(std::string(mode) + " " + earlier);
      const std::string dir = scratch_->file(std::string("fork-") + mode + "-" + earlier);
      const ProgramRun r = check({"fork", mode, earlier, dir});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      std::map<std::string, std::string> said = answers(r.out);
      EXPECT_EQ(said["the child ended well"], "yes") << r.out << r.err;
      EXPECT_EQ(said["the parent's end of the document"], "0x00000000 kOk") << r.out << r.err;
      // The child's end is refused at its first write into the parent's
      // temporary file.
      if (std::string(mode) == "closes") {
        EXPECT_EQ(said["the child's end of the inherited document"], "0x80001002 kFileIo") << r.out;
      }
      EXPECT_EQ(said["the folder holds"], "a.svg a_1.png") << r.out;
      EXPECT_EQ(said["the host's temporary files are gone"], "yes");
      const std::string svg = zoltest::read_file(dir + "/a.svg");
      EXPECT_SVG_SOUND(svg);
      EXPECT_EQ(svg, expected);
      EXPECT_EQ(zoltest::read_file(dir + "/a_1.png"), zoltest::read_file(alone() + "/a_1.png"));
    }
  }
}

// The module entered with one host and a second made: a document on the
// second (the current host) is whole; one on the first is refused with a
// status a program can name, and the first host's log (the one it was
// drawn on) says what failed.
TEST_F(InstalledKit, WithTwoHostsAliveADocumentIsWholeOrRefusedByName) {
  const std::string dir = scratch_->file("two-hosts");
  const ProgramRun r = check({"two-hosts", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string svg = zoltest::read_file(dir + "/second/a.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["on the first host"], "0x80003008 kHostNotCurrent") << r.out;
  const std::string& log = said["the first host's last log line"];
  EXPECT_NE(log.find("0x80003008"), std::string::npos) << log;
  EXPECT_NE(log.find("cannot begin a document of the task TASKa: its host is not the current host"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(dir + "/first/a.svg"));
}

// Every setter a program calls on the host, from a thread the host does not
// serve, is refused with kOtherThread and changes nothing, again and again
// while the host's thread draws its documents as if alone.
TEST_F(InstalledKit, EverySetterIsRefusedFromAnotherThread) {
  const std::string dir = scratch_->file("setters");
  const ProgramRun r = check({"setters", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  for (const char* setter :
       {"add_link_area", "clear_link_areas", "set_link_area_passes", "set_number_option", "set_text_option",
        "clear_option", "set_switch", "set_output_path", "set_file_path", "set_output_reference",
        "set_temporary_suffix", "set_output_flags", "add_link_area(device)", "clear_link_areas(device)"})
    EXPECT_EQ(said[std::string("another thread: ") + setter], "0x80003004 kOtherThread") << setter << "\n" << r.out;
  for (const char* setter : {"set_page_name", "set_page_description", "prepare_picture", "set_page_name(device)",
                             "set_page_description(device)", "prepare_picture(device)"})
    EXPECT_EQ(said[std::string("another thread: ") + setter + " did nothing"], "yes") << setter;
  for (const char* fact : {"the registry is the host's own", "the printing options are the host's own",
                           "the host's text option is unset", "the device has no picture of its own",
                           "every pool empty"})
    EXPECT_EQ(said[fact], "yes") << fact;
  EXPECT_NE(r.err.find("was refused (status 0x80003004): the host serves another thread"), std::string::npos);
  const std::string svg = zoltest::read_file(dir + "/a.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
  EXPECT_FALSE(fs::exists(dir + "/other.svg"));
}

// Every reader of the host's records a program may call (Host members
// included), called by four other threads at once while the host's thread
// draws: none crashes, each answers nothing of the host's (an empty list,
// 0, null), and every document is as drawn alone.
TEST_F(InstalledKit, EveryReaderAnswersNothingOfTheHostsFromAnotherThread) {
  const std::string dir = scratch_->file("readers");
  const ProgramRun r = check({"readers", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  for (const auto& [what, answer] : said) {
    if (what.rfind("another thread: ", 0) == 0) {
      EXPECT_EQ(answer, "yes") << what;
    }
  }
  for (const char* reader : {"link_areas", "file_problems", "delivered_files", "data_set_calls", "Host::log",
                             "Host::named_pools", "Host::control_blocks"})
    EXPECT_EQ(said[std::string("another thread: ") + reader + " answered nothing of the host's"], "yes") << reader;
  EXPECT_EQ(said["every pool empty"], "yes");
  EXPECT_NE(r.err.find("was refused (status 0x80003004): the host serves another thread"), std::string::npos);
  const std::string svg = zoltest::read_file(dir + "/a.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
}

TEST_F(InstalledKit, AnotherThreadIsRefusedWhileTheHostsThreadDrawsOn) {
  const std::string threads = scratch_->file("threads");
  const ProgramRun r = check({"threads", threads});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["another thread: set_output_path"], "0x80003004 kOtherThread") << r.out;
  EXPECT_EQ(said["another thread: yuggpre"], "0x80003004 kOtherThread");
  EXPECT_EQ(said["another thread: every opening answered alike"], "yes");
  // Refused by name at the door, as every entry from another thread is.
  EXPECT_EQ(said["another thread: yugfesl"], "0x80003004 kOtherThread");
  EXPECT_EQ(said["every pool empty"], "yes");
  EXPECT_NE(r.err.find("was refused (status 0x80003004): the host serves another thread"), std::string::npos)
      << r.err;
  // The host's thread drew its 20 documents as if alone.
  const std::string svg = zoltest::read_file(threads + "/a.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
  EXPECT_FALSE(fs::exists(threads + "/other.svg"));
}

TEST_F(InstalledKit, ASecondOpeningIsRefusedAndTheOpenDocumentGoesOn) {
  const std::string second = scratch_->file("second");
  const ProgramRun r = check({"second-open", second});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(answers(r.out)["a second opening"], "0x80000810 kDocumentOpen");
  EXPECT_EQ(zoltest::read_file(second + "/a.svg"), zoltest::read_file(alone() + "/a.svg"));
}

TEST_F(InstalledKit, HostsReplacedInEitherOrderServeTheModuleAndNoHostIsAStatus) {
  const std::string hosts = scratch_->file("hosts");
  const ProgramRun r = check({"hosts", hosts});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["no host: yuggpre"], "0x80003005 kNoHost") << r.out;
  EXPECT_EQ(said["no host: yugfesl"], "0x80003005 kNoHost");
  EXPECT_NE(r.err.find("no host serves the module"), std::string::npos) << r.err;
  const std::string expected = zoltest::read_file(alone() + "/a.svg");
  for (const char* folder : {"first", "replaced", "after", "again"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(zoltest::read_file(hosts + "/" + folder + "/a.svg"), expected);
  }
}

TEST_F(InstalledKit, FailuresAnswerStatusesAProgramCanName) {
  const std::string dir = scratch_->file("statuses");
  const ProgramRun r = check({"statuses", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  const struct {
    const char* what;
    const char* answer;
  } cases[] = {
      {"the end of a document never opened", "0x80000000 kNoDocument"},
      {"colours loaded before an opening", "0x80000000 kNoDocument"},
      {"a second opening", "0x80000810 kDocumentOpen"},
      {"the end of a document with nothing drawn", "0x0000080C kNothingDrawn"},
      {"a document with nothing drawn is written", "no"},
      {"the end after the end", "0x80000000 kNoDocument"},
      {"a font of an unknown typeface", "0x8001B002 kRegistryNotFound"},
      {"a font record is handed back for the unknown typeface", "yes"},
      {"the end of a document whose output cannot be written", "0x80001001 kFileOpen"},
      {"an output reference another device holds", "0x80003006 kOutputReferenceTaken"},
      {"an output reference of its own", "0x00000000 kOk"},
      {"an output path set from another thread", "0x80003004 kOtherThread"},
  };
  for (const auto& c : cases) EXPECT_EQ(said[c.what], c.answer) << c.what << "\n" << r.out;
  // The error log names the first file of the output that could not be
  // written (the document's image, whose failure is the document's), and
  // why.
  const std::string& log = said["the error log's last line"];
  EXPECT_NE(log.find("0x80001001 (a file could not be opened)"), std::string::npos) << log;
  EXPECT_NE(log.find("cannot write " + dir + "/no/such/folder/out_1.png: No such file or directory"),
            std::string::npos)
      << log;
}

TEST_F(InstalledKit, TenThousandDocumentsKeepAFlatMemory) {
  const std::string dir = scratch_->file("many");
  const ProgramRun r = check({"many", "10000", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::printf("%s", r.out.c_str());
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["every pool empty"], "yes");
  const long growth = std::stol(said["growth"]);
  EXPECT_LT(growth, 1024) << r.out;
  EXPECT_SVG_SOUND(zoltest::read_file(dir + "/a.svg"));
}

// A document abandoned by the program's own exception (its task and
// device unwound) after 1, 3 or 7 of its 8 steps (7: all but the end) is
// ended as a failed end: over 50 of them no descriptor, temporary file,
// open or held file or memory stays, the destination keeps its earlier
// file, the host's log names each, and the next document is whole.
TEST_F(InstalledKit, DocumentsAbandonedByUnwindingEndAsFailedEndsAndLeaveNothing) {
  for (const char* steps : {"1", "3", "7"}) {
    SCOPED_TRACE(std::string("abandoned after ") + steps + " steps");
    const std::string dir = scratch_->file(std::string("abandon-") + steps);
    const ProgramRun r = check({"abandon", steps, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> said = answers(r.out);
    const std::string& descriptors = said["descriptors after the 1st"];
    const size_t comma = descriptors.find(", after the 50th = ");
    ASSERT_NE(comma, std::string::npos) << r.out;
    EXPECT_EQ(descriptors.substr(0, comma), descriptors.substr(comma + 19)) << r.out;
    for (const char* none : {"temporary files", "open files", "held files"}) EXPECT_EQ(said[none], "0") << none;
    EXPECT_EQ(said["every pool empty"], "yes");
    EXPECT_LT(std::stol(said["growth from the 10th to the 50th"]), 1024) << r.out;
    EXPECT_EQ(said["the destination keeps its earlier file"], "yes");
    EXPECT_EQ(said["log lines"], "50");
    const std::string& log = said["the last log line"];
    EXPECT_NE(log.find("the document of the device #O000050 (printer SVG) to " + dir + "/a.svg was abandoned: its "
                       "device went while it was open"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("nothing was delivered, the destination keeps what it had"), std::string::npos) << log;
    const std::string svg = zoltest::read_file(dir + "/a.svg");
    EXPECT_SVG_SOUND(svg);
    EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
    EXPECT_EQ(said["the folder holds"], "a.svg");  // before the document after them
  }
}

// A destination changed while its document is open (a path or an output
// reference, before or after the document's image): refused by name, the
// document and its image arrive together at the first path; after the end
// the change is taken for the device's next document.
TEST_F(InstalledKit, ADestinationChangedWhileItsDocumentIsOpenIsRefusedByName) {
  const std::string expected = zoltest::read_file(alone() + "/a.svg");
  for (const char* what : {"path", "reference"}) {
    for (const char* when : {"before", "after"}) {
      SCOPED_TRACE(std::string(what) + " changed " + when + " the image");
      const std::string dir = scratch_->file(std::string("destination-") + what + "-" + when);
      const ProgramRun r = check({"destination", what, when, dir});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      std::map<std::string, std::string> said = answers(r.out);
      EXPECT_EQ(said["the change"], "0x80000810 kDocumentOpen") << r.out;
      EXPECT_EQ(said["the end"], "0x00000000 kOk");
      EXPECT_EQ(said["the folder holds after the end"], "one.svg one_1.png");
      EXPECT_EQ(said["the change after the end"], "0x00000000 kOk");
      EXPECT_EQ(said["the folder holds"], "one.svg one_1.png two.svg two_1.png");
      for (const char* name : {"one", "two"}) {
        SCOPED_TRACE(name);
        std::string svg = zoltest::read_file(dir + "/" + name + ".svg");
        EXPECT_SVG_SOUND(svg);
        // As drawn alone but for the name of its image, beside it.
        const std::string image = std::string(name) + "_1.png";
        const size_t at = svg.find("xlink:href=\"" + image + "\"");
        ASSERT_NE(at, std::string::npos);
        svg.replace(at + 12, image.size(), "a_1.png");
        EXPECT_EQ(svg, expected);
        EXPECT_EQ(zoltest::read_file(dir + "/" + image), zoltest::read_file(alone() + "/a_1.png"));
      }
    }
  }
}

// A newer host made on the thread while a document of the older is open,
// kept to the document's end or gone before it: the document is refused
// by name from its image on, the older host's log names it, the newer
// host's log holds nothing of it, and nothing is delivered.
TEST_F(InstalledKit, ADocumentANewerHostFollowedIsRefusedByName) {
  for (const char* mode : {"kept", "gone"}) {
    SCOPED_TRACE(std::string("the newer host ") + mode);
    const std::string dir = scratch_->file(std::string("newer-host-") + mode);
    const ProgramRun r = check({"newer-host", mode, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> said = answers(r.out);
    EXPECT_EQ(said["the first failure of a step"], "0x80003008 kHostNotCurrent") << r.out;
    EXPECT_EQ(said["the end"], "0x80003008 kHostNotCurrent");
    EXPECT_EQ(said["the newer host's log lines"], "0");
    if (std::string(mode) == "kept") {
      EXPECT_EQ(said["the newer host's log lines at the end"], "0");
    }
    const std::string& log = said["the first host's last log line"];
    EXPECT_NE(log.find("0x80003008"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot finish the document to " + dir + "/a.svg: its host stopped being the current host "
                       "while the document was open"),
              std::string::npos)
        << log;
    EXPECT_EQ(said["the folder holds"], "");
  }
}

// A device whose printer the registry does not have is refused at the
// opening, the log naming the printers it has; registry names are not
// case-sensitive, so "svg" names the printer "SVG".
TEST_F(InstalledKit, APrinterTheRegistryLacksIsRefusedAtTheOpening) {
  const struct {
    const char* printer;
    const char* opening;
  } cases[] = {{"SVGX", "0x80000811 kUnknownPrinter"}, {"svg", "0x00000000 kOk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string dir = scratch_->file(std::string("printer-") + c.printer);
    const ProgramRun r = check({"printer", c.printer, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> said = answers(r.out);
    EXPECT_EQ(said["the opening"], c.opening) << r.out;
    if (std::string(c.opening) == "0x00000000 kOk") {
      EXPECT_EQ(zoltest::read_file(dir + "/a.svg"), zoltest::read_file(alone() + "/a.svg"));
      continue;
    }
    EXPECT_EQ(said["the last log line"],
              "ERROR: The registry has no printer 'SVGX' (no key CORE\\PRINTING\\PRINTERS\\SVGX): the document is "
              "not opened; it has 'SVG'.");
    EXPECT_FALSE(fs::exists(dir + "/a.svg"));
  }
}

// What the host's picture is given with no document open belongs to the
// next document that begins (A: as drawn alone) and to none that begins
// while it is open (B: no hot spot, name or description).
TEST_F(InstalledKit, WhatTheHostsPictureIsGivenWithNoneOpenGoesToTheNextDocumentOnly) {
  const std::string dir = scratch_->file("given-before");
  const ProgramRun r = check({"given-before", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string a = zoltest::read_file(dir + "/a.svg");
  EXPECT_SVG_SOUND(a);
  EXPECT_EQ(a, zoltest::read_file(alone() + "/a.svg"));
  const std::string b = zoltest::read_file(dir + "/b.svg");
  EXPECT_SVG_SOUND(b);
  EXPECT_EQ(b.find("https://example.org/"), std::string::npos);
  EXPECT_EQ(b.find("The page of document"), std::string::npos);
  EXPECT_EQ(b.find("SalesA"), std::string::npos);
}

// The delivery as a program drives it with the kit alone, as svgplay
// does: a destination settled, a document held back by a lock another
// holds until the lock-wait notice (which lets it go), and a document
// whose delivery a stop (a signal's) gives up, its destination keeping
// the document before it.
TEST_F(InstalledKit, AProgramHearsALockWaitAndStopsADelivery) {
  const std::string dir = scratch_->file("delivery");
  const ProgramRun r = check({"delivery", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["the destination settles"], "yes") << r.out;
  EXPECT_EQ(said["the program holds the lock"], "yes");
  EXPECT_EQ(said["lock-wait notices"], "1");
  EXPECT_EQ(said["the notice named the target and its lock file"], "yes");
  EXPECT_EQ(said["the stop asked for"], "15");
  EXPECT_EQ(said["the end with a stop asked for"], "0x80001002 kFileIo");
  EXPECT_EQ(said["the first A stays"], "yes");
  EXPECT_EQ(said["the folder holds"], "a.svg a_1.png");
  const std::string svg = zoltest::read_file(dir + "/a.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
}

// A host that goes before its task and device (either order after it), or
// the program's module handle closed while a document is open (then the
// device or the host goes): the document is ended as abandoned and named,
// the earlier file stays, nothing crashes (under the sanitizers in their
// tree), and the module is unloaded once the host, which held it, is gone.
TEST_F(InstalledKit, HostTasksDevicesAndTheModuleGoInAnyOrder) {
  const struct {
    const char* order;
    const char* why;  // the abandoned line's reason
  } cases[] = {{"host-before-device", "its host went"},
               {"host-before-task", "its host went"},
               {"unload-then-device", "its device went"},
               {"unload-then-host", "its host went"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    const std::string dir = scratch_->file(std::string("order-") + c.order);
    const ProgramRun r = check({"order", c.order, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> said = answers(r.out);
    EXPECT_NE(r.err.find("ERROR: the document of the device #O000001 (printer SVG) to " + dir + "/a.svg was "
                         "abandoned: " + c.why + " while it was open"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("It was ended as a failed end is"), std::string::npos) << r.err;
    EXPECT_EQ(said["the destination keeps its earlier file"], "yes") << r.out;
    EXPECT_EQ(said["the folder holds"], "a.svg");
    if (std::string(c.order).rfind("unload", 0) == 0) {
      EXPECT_EQ(said["the module's handle closed"], "0x00000000 kOk");
      EXPECT_EQ(said["the module is unloaded once its host is gone"], "yes") << r.out;
    }
    if (std::string(c.order) == "unload-then-device") {
      EXPECT_EQ(said["the module is loaded while the host holds a document of it"], "yes") << r.out;
    }
  }
}

// Documents that always overlap through the host's picture (four open at
// once, staggered, 1,000 of them): each holds its own hot spot and
// description alone, the host keeps no more hot spots than the documents
// open at once were given, and the memory stays flat.
TEST_F(InstalledKit, OverlappingDocumentsKeepTheHostsPictureBounded) {
  const std::string dir = scratch_->file("staggered");
  const ProgramRun r = check({"staggered", "1000", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::printf("%s", r.out.c_str());
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_EQ(said["documents holding their own hot spot alone"], "1000 of 1000");
  EXPECT_LE(std::stol(said["the most hot spots the host kept"]), 5) << r.out;
  EXPECT_LT(std::stol(said["growth from the 40th document to the last"]), 1024) << r.out;
  for (int d = 0; d < 4; ++d) EXPECT_SVG_SOUND(zoltest::read_file(dir + "/d" + std::to_string(d) + ".svg"));
}

// A program built without sanitizer flags of its own, as a user builds
// the example host program: it configures, links and draws against the
// kit as installed. A sanitized tree's package hands it the sanitizer's
// link option (the host and the module call that runtime); a plain
// tree's hands it none.
TEST_F(InstalledKit, AProgramWithoutSanitizerFlagsBuildsAgainstTheKitAsInstalled) {
  const std::string build = scratch_->file("plain-program");
  ProgramRun r = run_program(ZOL_CMAKE, {"-S", std::string(ZOL_SOURCE_DIR) + "/examples/host-program", "-B", build,
                                         "-DCMAKE_PREFIX_PATH=" + prefix_, "-DCMAKE_CXX_COMPILER=" ZOL_CXX});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run_program(ZOL_CMAKE, {"--build", build});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string page = scratch_->file("plain-page.svg");
  r = run_program(build + "/host_program", {module(), page});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string svg = zoltest::read_file(page);
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("<a xlink:href=\"https://example.org/sales/q1\">"), std::string::npos) << svg;
  // What the package states a program links with.
  std::string stated;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(prefix_) / "lib" / "cmake" / "zolpdsvg"))
    stated += zoltest::read_file(entry.path().string());
  if (ZOL_SANITIZE) {
    EXPECT_NE(stated.find("INTERFACE_LINK_OPTIONS \"-fsanitize=address,undefined\""), std::string::npos) << stated;
  } else {
    EXPECT_EQ(stated.find("-fsanitize"), std::string::npos) << stated;
  }
}

TEST_F(InstalledKit, TheInstalledSvgplayLoadsTheInstalledModuleOnly) {
  const std::string svgplay = prefix_ + "/bin/svgplay";
  ProgramRun r = run_program(svgplay, {"--version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("module: " + module() + " (installed with the program)"), std::string::npos) << r.out;

  const std::string script = "open width=100 height=50\npage\nline 0 0 100 50\nclose\n";
  r = run_program(svgplay, {"-", "-o", "-"}, scratch_->path(), script);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_SVG_SOUND(r.out);

  // A copy without a module where an installed program finds one: it says
  // which it looked for and loads none (never the build tree's).
  const fs::path bare = fs::path(scratch_->file("bare")) / "bin";
  fs::create_directories(bare);
  fs::copy_file(svgplay, bare / "svgplay");
  const std::string missing = (bare.parent_path() / "lib/zolpdsvg/libzolpdsvg.so").string();
  r = run_program((bare / "svgplay").string(), {"--version"});
  EXPECT_NE(r.out.find("module: " + missing), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("svgplay: cannot load " + missing), std::string::npos) << r.err;
  r = run_program((bare / "svgplay").string(), {"-", "-o", "-"}, scratch_->path(), script);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load " + missing), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Another thread's drawing entry, setter, page entry and end on the host's
// thread's open document, once between two steps and again and again the
// whole time: every call refused by name, and the document the one drawn
// alone; on a host with its door and on hosts without it (its slot empty,
// a routine there that answers "not provided", a host of the platform's
// services alone), where the module's own rule refuses them.
TEST_F(InstalledKit, AnotherThreadsEntriesOnAnOpenDocumentAreRefusedByName) {
  for (const char* how : {"host", "empty", "not-provided", "platform"})
  for (const char* mode : {"once", "looping"}) {
    SCOPED_TRACE(std::string(mode) + ", door: " + how);
    const std::string dir = scratch_->file(std::string("door-") + mode + "-" + how);
    const ProgramRun r = check({"door", mode, how, dir});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> said = answers(r.out);
    for (const char* kind : {"drawing", "setter", "page", "end"}) {
      SCOPED_TRACE(kind);
      EXPECT_EQ(said[std::string("another thread: ") + kind + " refused by name every time"], "yes") << r.out;
      const std::string svg = zoltest::read_file(dir + "/" + kind + "/a.svg");
      EXPECT_SVG_SOUND(svg);
      EXPECT_EQ(svg, zoltest::read_file(alone() + "/a.svg"));
      EXPECT_EQ(zoltest::read_file(dir + "/" + kind + "/a_1.png"), zoltest::read_file(alone() + "/a_1.png"));
    }
    EXPECT_EQ(said["every pool empty"], "yes");
  }
}

// Another thread's host alive over one step of a document, or its host
// handed to another thread for one step and taken back, each step in turn:
// the step is refused by name, and so is the document to its end, its
// destination keeping the earlier file.
TEST_F(InstalledKit, AStepAnotherHostServesLeavesTheDocumentRefusedByName) {
  const std::string dir = scratch_->file("windows");
  const ProgramRun r = check({"windows", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  for (const char* how : {"host", "handed"}) {
    for (int k = 0; k < 8; ++k) {
      const std::string name = std::string(how) + " " + std::to_string(k);
      SCOPED_TRACE(name);
      EXPECT_EQ(said[name + ": the first failure"], "0x80003004 kOtherThread") << r.out;
      // A refused opening leaves no document to end.
      const std::string end = said[name + ": the end"];
      EXPECT_TRUE(end == "0x80003004 kOtherThread" || (k == 0 && end == "0x80000000 kNoDocument")) << end;
      // The end's line names the document it delivered nothing of.
      if (end == "0x80003004 kOtherThread") {
        const std::string line = said[name + ": the error log's last line"];
        EXPECT_NE(line.find("the host serves another thread"), std::string::npos) << line;
        EXPECT_NE(line.find(dir + "/" + how + std::to_string(k) + "/a.svg"), std::string::npos) << line;
      }
      EXPECT_EQ(said[name + ": the earlier file kept"], "yes");
      EXPECT_EQ(said[name + ": the folder holds"], "a.svg");
      EXPECT_EQ(said[name + ": every pool empty"], "yes");
    }
  }
}

// Each routine of the link-area data set (the host's list) failing at a
// page's end, with each kind of failure, for the host's picture and the
// device's own: the routine is called, the document keeps the failure,
// its end answers it, and the earlier file stays.
TEST_F(InstalledKit, AFailingDataSetRoutineIsAnsweredByTheDocumentsEnd) {
  const std::string dir = scratch_->file("data-sets");
  const ProgramRun r = check({"data-sets", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  const std::pair<const char*, const char*> failures[] = {
      {"kFileIo", "0x80001002 kFileIo"}, {"kFileOpen", "0x80001001 kFileOpen"}, {"kOutOfMemory", "0x80000803 kOutOfMemory"}};
  for (const char* picture : {"host", "device"}) {
    for (const zolhost::DataSetRoutine& routine : zolhost::kDataSetRoutines) {
      for (const auto& [failure, answered] : failures) {
        const std::string name = std::string(picture) + " " + routine.name + " " + failure;
        SCOPED_TRACE(name);
        EXPECT_EQ(said[name + ": the routine called"], "yes") << r.out;
        EXPECT_EQ(said[name + ": the first failure"], answered) << r.out;
        EXPECT_EQ(said[name + ": the end"], answered);
        EXPECT_EQ(said[name + ": the earlier file kept"], "yes");
        EXPECT_EQ(said[name + ": the folder holds"], "a.svg");
      }
    }
  }
  EXPECT_EQ(said["every pool empty"], "yes");
}

// Each allocation of an opening refused in turn: every opening refused
// answers kOutOfMemory and says so in the error log.
TEST_F(InstalledKit, AMemoryFailureAtTheOpeningIsAnsweredAndLogged) {
  const std::string dir = scratch_->file("opening-memory");
  const ProgramRun r = check({"opening-memory", dir});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> said = answers(r.out);
  EXPECT_GT(std::stoi(said["openings refused"]), 10) << r.out;
  EXPECT_EQ(said["every refused opening answered kOutOfMemory"], "yes");
  EXPECT_EQ(said["every refused opening said so in the log"], "yes");
  EXPECT_EQ(said["every pool empty"], "yes");
}

}  // namespace
