// The installed kit as a program outside this tree uses it: the tree is
// installed into a scratch prefix; every installed header compiles alone
// with -I PREFIX/include; a CMake project of its own (the example host
// program, examples/host-program) finds the package, builds against the
// installed substitute host and draws a page with the installed module; the
// installed svgplay loads the installed module, and a copy of it without a
// module beside it loads nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

  static zoltest::TempFolder* scratch_;
  static std::string prefix_;
  static std::string install_log_;
  static bool installed_;
};
zoltest::TempFolder* InstalledKit::scratch_ = nullptr;
std::string InstalledKit::prefix_;
std::string InstalledKit::install_log_;
bool InstalledKit::installed_ = false;

TEST_F(InstalledKit, EveryHeaderCompilesAloneFromTheIncludeFolder) {
  const fs::path include = fs::path(prefix_) / "include";
  std::vector<std::string> headers;
  for (const auto& entry : fs::recursive_directory_iterator(include / "zolpdsvg"))
    if (entry.path().extension() == ".h") headers.push_back(fs::relative(entry.path(), include).string());
  ASSERT_GE(headers.size(), 22u);  // the host interface's and the substitute host's
  int compiled = 0;
  for (const std::string& header : headers) {
    const std::string source = scratch_->file("header.cpp");
    zoltest::write_file(source, "#include <" + header + ">\n");
    std::vector<std::string> args = {"-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
                                     "-I", include.string(), source};
    const ProgramRun r = run_program(ZOL_CXX, args);
    EXPECT_EQ(r.status, 0) << header << ":\n" << r.err;
    if (r.status == 0) ++compiled;
  }
  std::printf("installed headers compiled alone with -I %s: %d of %zu\n", include.c_str(), compiled, headers.size());
}

TEST_F(InstalledKit, AnOutsideProjectFindsThePackageAndDrawsAPage) {
  const std::string build = scratch_->file("host-program");
  std::vector<std::string> configure = {"-S", std::string(ZOL_SOURCE_DIR) + "/examples/host-program", "-B", build,
                                        "-DCMAKE_PREFIX_PATH=" + prefix_, "-DCMAKE_CXX_COMPILER=" ZOL_CXX};
  for (const std::string& flag : sanitizer_flags()) {
    configure.push_back("-DCMAKE_CXX_FLAGS=" + flag);
    configure.push_back("-DCMAKE_EXE_LINKER_FLAGS=" + flag);
  }
  ProgramRun r = run_program(ZOL_CMAKE, configure);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // find_package gave the installed headers and module.
  EXPECT_NE(r.out.find("headers in " + prefix_ + "/include, module " + module()), std::string::npos) << r.out;
  EXPECT_EQ(zoltest::read_file(build + "/module-path"), module());

  r = run_program(ZOL_CMAKE, {"--build", build});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string page = scratch_->file("page.svg");
  r = run_program(build + "/host_program", {module(), page});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::printf("%s", r.out.c_str());
  const std::string svg = zoltest::read_file(page);
  ASSERT_FALSE(svg.empty());
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("drawn by host_program"), std::string::npos);
  EXPECT_NE(svg.find("<rect"), std::string::npos);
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
  r = run_program((bare / "svgplay").string(), {"-", "-o", "-"}, scratch_->path(), script);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load " + missing), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
