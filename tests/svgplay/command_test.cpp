// svgplay as a user runs it: usage errors, standard input, the driver's
// failure, help, a memory limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <map>
#include <string>
#include <vector>

#include "script.h"
#include "svg_check.h"
#include "svgplay_support.h"
#include "text_count.h"
#include "zolhost.h"

namespace {

TEST(SvgplayCommand, UsageErrorsExitTwoAndSayWhatIsWrong) {
  const zoltest::TempFolder temp("svgplay-usage");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/a.play", "no-op\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "svgplay: no script given\n"},
      {{"--bogus", "a.play"}, "svgplay: unknown option --bogus\n"},
      {{"a.play", "-o"}, "svgplay: -o needs a file name\n"},
      {{"a.play", "--registry"}, "svgplay: --registry needs a file name\n"},
      {{"a.play", "--printer="}, "svgplay: --printer needs a name\n"},
      {{"a.play", "--option", "4481"}, "svgplay: --option takes NUMBER=VALUE with a positive option number, not '4481'\n"},
      {{"a.play", "--option=x=1"}, "svgplay: --option takes NUMBER=VALUE with a positive option number, not 'x=1'\n"},
      {{"a.play", "--option", "0=1"}, "svgplay: --option takes NUMBER=VALUE with a positive option number, not '0=1'\n"},
      {{"a.play", "b.play"}, "svgplay: one script at a time ('a.play' and 'b.play')\n"},
      {{"a.play", "--encoding"}, "svgplay: --encoding needs a name\n"},
      {{"a.play", "--encoding=EBCDIC"}, "svgplay: --encoding takes UTF-8, Latin-1 or Windows-1252, not 'EBCDIC'\n"},
      {{"a.play", "--help"}, "svgplay: --help stands alone\n"},
      {{"a.play", "-h"}, "svgplay: -h stands alone\n"},
      {{"missing.play"}, "svgplay: cannot read missing.play: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const zoltest::ProgramRun run = svgtest::run_svgplay(c.args, folder);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.err, std::string(c.says) + "(svgplay --help shows the usage)\n") << shown;
  }
}

TEST(SvgplayCommand, AScriptOnStandardInputIsReplayedAndTheDriversFailureNamesItsLine) {
  const zoltest::TempFolder temp("svgplay-stdin");
  const std::string& folder = temp.path();
  const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "--option", "4508=Title", "--printer", "SVG"}, folder,
                                                "# comment\n\nopen width=100 height=100\n"
                                                "aggregate pts kind=points\nadd-line pts 0 0 1 1\nclose\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "<stdin>:5:1: add-line answered 0x80004819: the aggregate cannot take this request\n");
  EXPECT_EQ(run.out, "");
}

// A compressed document with -o - is not written to a terminal (its bytes
// would show as garbage): refused before the replay, with what to do. A
// plain one is, and a compressed one goes to a pipe.
TEST(SvgplayCommand, ACompressedDocumentIsNotWrittenToATerminal) {
  const zoltest::TempFolder temp("svgplay-terminal");
  const std::string f = temp.path();
  zoltest::write_file(f + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nend-page\nclose\n");
  zoltest::write_file(f + "/z.reg", "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nCompression Enabled = \"ALWAYS\"\n"
                                    "Compression Method = \"DEFLATE\"\nCompression Header = \"GZIP\"\n");
  const std::string program = zoltest::built("svgplay");
  // Runs svgplay with a new terminal for standard output: the exit
  // status, and what the terminal showed.
  const auto on_terminal = [&](const std::vector<std::string>& args, std::string* shown) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
      const int err = ::open((f + "/run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(f.c_str()) != 0 ||
          ::setenv("TMPDIR", f.c_str(), 1) != 0)
        ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // The terminal is read while the run goes, so that it never waits on
    // it, and to its end once the run is over.
    shown->clear();
    char buffer[4096];
    int status = -1;
    for (bool over = false;;) {
      pollfd in{master, POLLIN, 0};
      if (::poll(&in, 1, over ? 0 : 100) == 1) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
          shown->append(buffer, static_cast<size_t>(n));
          continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // EIO: no writer is left
      } else if (over) {
        break;
      }
      int how = 0;
      if (!over && ::waitpid(pid, &how, WNOHANG) == pid) {
        over = true;
        status = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
      }
    }
    if (status < 0) status = zoltest::wait_for(pid);
    ::close(master);
    return status;
  };
  std::string shown;
  EXPECT_EQ(on_terminal({"a.play", "--registry", "z.reg", "-o", "-", "--trace"}, &shown), 2);
  const std::string err = zoltest::read_file(f + "/run.err");
  EXPECT_TRUE(svgtest::holds_line(err, "svgplay: the document is compressed (the Compression settings of "
                                       "[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]) and standard output is a "
                                       "terminal: redirect it to a file (svgplay SCRIPT -o - > out.svgz) or give -o "
                                       "a file name"))
      << err;
  EXPECT_EQ(err.find(" -> "), std::string::npos) << "a call replayed:\n" << err;
  EXPECT_EQ(shown, "");
  // Plain, it shows.
  EXPECT_EQ(on_terminal({"a.play", "-o", "-"}, &shown), 0) << zoltest::read_file(f + "/run.err");
  EXPECT_NE(shown.find("<svg"), std::string::npos) << shown;
  // Compressed, to a pipe.
  const zoltest::ProgramRun piped = svgtest::run_svgplay({"a.play", "--registry", "z.reg", "-o", "-"}, f);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.substr(0, 2), "\x1F\x8B");
}

// A script without a call writes no document, and says so.
TEST(SvgplayCommand, AnEmptyScriptOnStandardInputSaysThereIsNoDocument) {
  const zoltest::TempFolder temp("svgplay-stdin-empty");
  for (const char* input : {"", "# a comment alone\n"}) {
    const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "-o", "e.svg"}, temp.path(), input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "svgplay: standard input holds no call, so there is no document (a script opens one with 'open', draws "
              "on a page and ends with 'close': docs/calls.md)\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(SvgplayCommand, AScriptOnStandardInputWritesItsDocument) {
  const zoltest::TempFolder temp("svgplay-stdin-document");
  const std::string& folder = temp.path();
  const zoltest::ProgramRun run = svgtest::run_svgplay({"-", "-o", "doc.svg", "--option", "4508=A & B"}, folder,
                                                "open width=100 height=100\naggregate l kind=lines\n"
                                                "add-line l 0 0 50 50\ndraw-aggregate l code=1\nclose\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string svg = zoltest::read_file(folder + "/doc.svg");
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("<title>A &amp; B</title>"), std::string::npos) << svg;
}

TEST(SvgplayCommand, SucceedsWithoutAnyFailureAndTracesOnRequest) {
  const zoltest::TempFolder temp("svgplay-trace");
  const std::string& folder = temp.path();
  zoltest::write_file(folder + "/a.play", "no-op\naggregate a\nadd-point a 1 2\naggregate-box a\n");
  const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "--trace"}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "aggregate-box: a from (1, 2) to (1, 2)\n");
  EXPECT_EQ(run.err,
            "a.play:1:1: no-op -> 0x0\na.play:2:1: aggregate -> 0x0\na.play:3:1: add-point -> 0x0\n"
            "a.play:4:1: aggregate-box -> done\n");
}

// The host keeps the newest of its lines only (zolhost.h, keep_recent):
// svgplay still writes every one, however many a run makes.
TEST(SvgplayCommand, EveryTraceLineIsWrittenPastWhatTheHostKeeps) {
  const zoltest::TempFolder temp("svgplay-many-lines");
  const std::string& folder = temp.path();
  const int calls = 3 * static_cast<int>(zolhost::kRecordsKept) + 7;
  std::string script;
  for (int k = 0; k < calls; ++k) script += std::string("geometry ") + std::to_string(k) + " 0 0 0\n";
  zoltest::write_file(folder + "/a.play", script);
  const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "--trace"}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  const int lines = static_cast<int>(zoltest::occurrences(run.err, "trace: zolpdsvg:Geometry: "));
  EXPECT_EQ(lines, calls);
  EXPECT_NE(run.err.find(std::string("trace: zolpdsvg:Geometry: ") + std::to_string(calls - 1) + ", 0, 0, 0"),
            std::string::npos);
}

TEST(SvgplayCommand, HelpListsEveryCall) {
  const zoltest::ProgramRun run = svgtest::run_svgplay({"--help"}, zoltest::TempFolder("svgplay-help").path());
  EXPECT_EQ(run.status, 0);
  for (const svgplay::CallSpec& spec : svgplay::call_table())
    EXPECT_NE(run.out.find("\n  " + std::string(spec.name)), std::string::npos) << spec.name;
}

// A registry file whose key path holds a million names (2 MB on one line)
// below the printer's key: svgplay reads it, the driver reads the printer's
// values beside it, the document is written and reported, and svgplay ends
// cleanly, with the deep key kept to the end or removed by a line of the
// file.
TEST(SvgplayCommand, ARegistryKeyAMillionNamesDeepIsReadAndLetGo) {
  const zoltest::TempFolder temp("svgplay-deep-registry");
  const std::string& folder = temp.path();
  const std::string advanced = "CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED";
  std::string deep = advanced;
  for (int k = 0; k < 1000000; ++k) deep += "\\K";
  const std::string text = "[" + advanced + "]\nDTD = 1\n[" + deep + "]\nDeep = 1\n";
  zoltest::write_file(folder + "/a.play", "open width=100 height=100\npage\nline 0 0 50 50\nclose\n");
  struct Case {
    const char* name;
    std::string registry;
    std::string warning;  // the deep key, which the driver never reads, kept
  };
  const Case cases[] = {
      {"kept", text,
       "svgplay: warning: the driver never reads the key [" + advanced + "\\K]\n"},
      {"removed", text + "[-" + advanced + "\\K]\n", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zoltest::write_file(folder + "/deep.reg", c.registry);
    const zoltest::ProgramRun run = svgtest::run_svgplay({"a.play", "-o", "a.svg", "--registry", "deep.reg"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string svg = zoltest::read_file(folder + "/a.svg");
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find("<!DOCTYPE svg"), std::string::npos);  // the printer's DTD = 1 was read
    EXPECT_EQ(run.out, "svgplay: wrote " + folder + "/a.svg (" + std::to_string(svg.size()) + " bytes)\n");
    EXPECT_EQ(run.err, c.warning + "NOTE: 1 record was written to the file " + folder + "/a.svg.\n");
  }
}

// svgplay under a real memory limit (its address space, set before it
// starts) on the images example: the least limit at which the run writes
// the document is found, and every limit below it, step by step, down to
// one at which the module no longer loads, either writes the document
// whole or says "out of memory" and exits 1 with the earlier output as it
// was (no image beside it, nothing left, among its temporary files
// neither); never a crash. A sanitizer's
// runtime reserves more address space than any such limit leaves.
TEST(SvgplayCommand, AMemoryLimitIsSaidAsOutOfMemoryAndKeepsTheEarlierOutput) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
#endif
  const zoltest::TempFolder temp("svgplay-memory-limit"), tmpdir("svgplay-memory-limit-tmp");
  const std::string& folder = temp.path();
  for (const char* name : {"images.play", "photo.png", "logo.png"})
    zoltest::write_file(folder + "/" + name, zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/examples/" + name));
  const std::vector<std::string> args = {"images.play", "-o", "out.svg"};
  const std::string earlier = "the earlier output\n";
  // The folder's files but the script's own.
  const auto written = [&folder] {
    std::map<std::string, std::string> files;
    for (const std::string& name : zoltest::names_in(folder))
      if (name != "images.play" && name != "photo.png" && name != "logo.png")
        files[name] = zoltest::read_file(folder + "/" + name);
    return files;
  };
  const auto run_under = [&](uint64_t limit) {
    for (const auto& [name, bytes] : written()) std::remove((folder + "/" + name).c_str());
    zoltest::write_file(folder + "/out.svg", earlier);
    zoltest::RunLimits limits;
    limits.address_space = limit;
    const zoltest::ProgramRun run = svgtest::run_svgplay_in(tmpdir.path(), args, folder, "", limits);
    // However it ended, the run left nothing among the temporary files.
    EXPECT_EQ(zoltest::names_in(tmpdir.path()), std::vector<std::string>{}) << limit;
    return run;
  };
  const zoltest::ProgramRun whole_run = run_under(0);
  ASSERT_EQ(whole_run.status, 0) << whole_run.err;
  const std::map<std::string, std::string> whole = written();
  ASSERT_EQ(whole.size(), 5u) << "the document and its four images";
  EXPECT_SVG_SOUND(whole.at("out.svg"));

  // The least limit (to 64 kB) at which the run succeeds.
  uint64_t fails = uint64_t{1} << 20, succeeds = uint64_t{4} << 30;
  ASSERT_EQ(run_under(succeeds).status, 0);
  while (succeeds - fails > (uint64_t{64} << 10)) {
    const uint64_t middle = fails + (succeeds - fails) / 2;
    (run_under(middle).status == 0 ? succeeds : fails) = middle;
  }
  // Below it, 32 kB at a time over 2 MB: the replay's own use (the
  // program's start needs less, and the module's loading, which stops the
  // steps, lies between).
  int said = 0;
  for (uint64_t limit = succeeds; limit + (uint64_t{2} << 20) > succeeds; limit -= uint64_t{32} << 10) {
    SCOPED_TRACE("address space " + std::to_string(limit >> 10) + " kB");
    const zoltest::ProgramRun run = run_under(limit);
    const std::map<std::string, std::string> files = written();
    if (run.status == 0) {
      EXPECT_EQ(files, whole);
      continue;
    }
    if (run.status == 127) break;  // the program itself could not start
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"out.svg", earlier}})) << run.err;
    if (run.err.find("svgplay: cannot load ") != std::string::npos) break;  // below the replay
    EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
    ++said;
  }
  EXPECT_GT(said, 0) << "a limit met the replay";
}

}  // namespace
