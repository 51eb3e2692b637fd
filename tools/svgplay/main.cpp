// svgplay: loads the driver module as the host does and replays a script of
// drawing calls into an SVG document.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host_delivery.h"
#include "host_encodings.h"
#include "loader.h"
#include "player.h"
#include "script.h"
#include "zol_version.h"
#include "zolhost.h"

namespace {

using svgplay::kExitOk;
using svgplay::kExitScriptError;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: svgplay SCRIPT [-o OUTPUT] [--registry FILE]... [--option NUMBER=VALUE]...\n"
               "               [--printer NAME] [--paper NAME] [--encoding NAME] [--trace] [--keep-going]\n"
               "       svgplay --info | -h, --help | --version\n"
               "\n"
               "Replays the call script SCRIPT (\"-\" reads standard input) through the driver module\n"
               "and leaves the SVG document where the output settings say.\n"
               "\n"
               "  -o, --output OUTPUT    the output file (default: the registry's \"File\" of the\n"
               "                         printer's PRINTER SETUP\\OUTPUT key, else SCRIPT with .svg);\n"
               "                         \"-\" writes the document to standard output (the rest svgplay\n"
               "                         says goes to standard error)\n"
               "  --registry FILE        read a registry file over the built-in registry (repeatable)\n"
               "  --option NUMBER=VALUE  set a numbered host option (repeatable); a number sets its\n"
               "                         number and text, anything else its text\n"
               "  --printer NAME         the printer (default: the registry's DEFAULT PRINTER)\n"
               "  --paper NAME           the host's paper, by name: one the printer lists in its\n"
               "                         PRINTER SETUP\\PAPER SIZES (Letter, A4): the page of an\n"
               "                         opening that asks for no size (default: Letter)\n"
               "  --encoding NAME        the host's text encoding, in which script texts are handed\n"
               "                         to the driver: UTF-8 (default), Latin-1, Windows-1252\n"
               "  --trace                show every call's answer and the host's trace lines\n"
               "  --keep-going           go on after a failure status (the exit status is still 1)\n"
               "  --version              the version, and the driver module svgplay loads and why\n"
               "  --info                 load the driver module and print its image information\n"
               "                         and the slot names of both entry vectors\n"
               "  --                     ends the options: the one argument after it is the script, also\n"
               "                         one whose name begins with '-' (svgplay -o a.svg -- -a.play)\n"
               "\n"
               "At the end svgplay says what became of the document: written (its path and size),\n"
               "discarded (nothing was drawn), handed to the printer's viewer, or not written.\n"
               "\n"
               "Exit status: 0 success; 1 the driver answered a failure or reported an error, the\n"
               "document was not closed, its viewer failed, its folder is missing or cannot be\n"
               "written, a reader of its output left early, or it is in place but could not be\n"
               "flushed to the disk; 2 a usage or script error, a registry file or value the\n"
               "driver cannot take, an unknown printer or paper. A run stopped by SIGINT, SIGTERM\n"
               "or SIGHUP ends by that signal.\n"
               "\n"
               "Calls (docs/calls.md is the manual):\n");
  for (const svgplay::CallSpec& spec : svgplay::call_table()) {
    std::string line = "  " + std::string(spec.name);
    for (int k = 0; k < svgplay::kMaxArgs && spec.args[k].name != nullptr; ++k) {
      const svgplay::ArgSpec& arg = spec.args[k];
      if (arg.fallback == nullptr)
        line += std::string(" ") + arg.name;
      else
        line += std::string(" [") + arg.name + "=" + (arg.fallback[0] != '\0' ? arg.fallback : "\"\"") + "]";
    }
    std::fprintf(out, "%s\n      %s\n", line.c_str(), spec.summary);
  }
}

std::string field(const char* text, size_t width) {
  size_t n = 0;
  while (n < width && text[n] != '\0') ++n;
  return std::string(text, n);
}

int print_info() {
  zolhost::Host host;
  zolhost::ModuleLoader loader;
  if (!loader.load(host)) {
    std::fprintf(stderr, "svgplay: %s\n", loader.error().c_str());
    return 1;
  }
  const auto* image = loader.image();
  const auto* pcn = loader.connection();
  // The reason is filled in by the call that finds the path: both are taken
  // before either is printed.
  std::string how;
  const std::string module = zolhost::ModuleLoader::default_path(&how);
  std::printf("module:      %s (%s)\n", zolhost::printable_text(module).c_str(), how.c_str());
  std::printf("marker:      %s\n", field(image->marker, 24).c_str());
  std::printf("magic:       0x%llX\n", static_cast<unsigned long long>(image->magic));
  std::printf("release:     %s\n", field(image->release, 6).c_str());
  std::printf("build:       %s\n", field(image->build_id, 20).c_str());
  std::printf("date:        %s\n", field(image->build_date, 14).c_str());
  std::printf("notice:      %s\n", image->notice);
  std::printf("connection:  %s\n", field(pcn->entry_name, 8).c_str());
  std::printf("\ndevice entry vector:\n");
  for (int slot = 0; slot < 51; ++slot) std::printf("  %2d  %s\n", slot, zolhost::kDeviceSlotNames[slot]);
  std::printf("\nuser-aggregate vector:\n");
  for (int slot = 0; slot < 7; ++slot) std::printf("  %2d  %s\n", slot, zolhost::kAggregateSlotNames[slot]);
  return 0;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "svgplay: %s\n(svgplay --help shows the usage)\n", zolhost::printable_text(message).c_str());
  return kExitScriptError;
}

// Opens the script for two readings ("-": standard input, spooled to a
// temporary file first). Null with `error` set when it cannot be read.
std::FILE* open_script(const std::string& path, std::string* error) {
  if (path != "-") {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) *error = "cannot read " + path + ": " + std::strerror(errno);
    return f;
  }
  std::FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    *error = std::string("cannot spool standard input: ") + std::strerror(errno);
    return nullptr;
  }
  // A stop (Ctrl-C at a terminal) ends the wait for input: the stop
  // signals are held off but while waiting, so that none comes between
  // the look at the stop and the wait.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  ::sigprocmask(SIG_BLOCK, &stops, &before);
  char buffer[65536];
  int failure = 0;
  for (;;) {
    if (zolhost::delivery_stop_signal() != 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&in, 1, nullptr, &before) < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      failure = errno;
      break;
    }
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), spool) != static_cast<size_t>(n)) {
      failure = errno;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (failure == 0 && std::fflush(spool) != 0) failure = errno;
  if (failure != 0) {
    *error = std::string("cannot read -: ") + std::strerror(failure);
    std::fclose(spool);
    return nullptr;
  }
  std::rewind(spool);
  return spool;
}

// An option's value: "--name=value" or the next argument.
bool option_value(int argc, char** argv, int* i, const char* name, std::string* value, bool* matched) {
  const std::string arg = argv[*i];
  const std::string with_equals = std::string(name) + "=";
  *matched = false;
  if (arg == name) {
    *matched = true;
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  if (arg.rfind(with_equals, 0) == 0) {
    *matched = true;
    *value = arg.substr(with_equals.size());
    return true;
  }
  return true;
}

// A reader that leaves early (a pipe's, a FIFO's) ends no run: a write to
// it fails (EPIPE) and takes the failure path of any refused write, which
// removes what the run holds (its images beside the destination, its
// folder of temporary files) and says what failed. Neither does a file
// that cannot grow past the process's limit (RLIMIT_FSIZE, `ulimit -f`):
// the write fails (EFBIG, "File too large"), and the close of the document
// answers it as any refused write, the earlier file kept. The handler of
// SIGPIPE and SIGXFSZ does nothing; unlike an ignored signal, a caught one
// is not passed on to the programs the host runs (the viewer).
// A signal the caller had ignored when svgplay started (nohup, a
// background job of a script) stays ignored, by convention: it is neither
// answered nor stops the run, and the programs the host runs inherit it
// ignored.
bool ignored_on_entry(int signal) {
  struct sigaction now {};
  return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void answer_refused_writes() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGPIPE, SIGXFSZ})
    if (!ignored_on_entry(signal)) ::sigaction(signal, &action, nullptr);
}

// SIGINT, SIGTERM and SIGHUP stop a run the way a failure does: the replay
// stops at the next call, a close waiting on another run's lock gives up,
// and a placing under way is finished or undone first; the run then
// removes what it holds (its images beside the destination, its folder of
// temporary files, its lock) and ends by the same signal, as it would have
// without the handler. The handlers are the first thing a run sets up, so
// that a stop that comes before anything else is said too.
void answer_stops() {
  struct sigaction action {};
  action.sa_handler = zolhost::request_delivery_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    if (!ignored_on_entry(signal)) ::sigaction(signal, &action, nullptr);
}

// Every image of a document is held, locked through a descriptor of its
// own, until the document takes its place: the run may open as many files
// as the system lets it.
void open_files_to_the_limit() {
  rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}

// A run stopped by a signal ends by it, once everything it held is gone;
// one stopped before its replay could say so (or after it) says so here.
void end_by_stop_signal(int status) {
  const int signal = zolhost::delivery_stop_signal();
  if (signal == 0) return;
  if (status != 128 + signal)
    std::fprintf(stderr, "svgplay: stopped by SIG%s%s\n", sigabbrev_np(signal),
                 status == kExitOk ? "" : ": the document was not written");
  zolhost::remove_process_folders();
  std::fflush(stdout);
  std::fflush(stderr);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// Standard output that could not take everything written to it (its reader
// left) fails a run that succeeded otherwise, with one line; a run that
// failed has said why already.
int checked_standard_output(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = flushed ? 0 : errno;
  if (flushed && std::ferror(stdout) == 0) return status;
  // A write that failed earlier left no reason; a pipe without a reader
  // still tells.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  if (error == 0 && ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0) error = EPIPE;
  if (status == kExitOk)
    std::fprintf(stderr, "svgplay: cannot write standard output: %s\n",
                 error != 0 ? std::strerror(error) : "a write failed");
  return status == kExitOk ? svgplay::kExitDriverFailure : status;
}

int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  answer_stops();
  answer_refused_writes();
  open_files_to_the_limit();
  int status = svgplay::kExitDriverFailure;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    // The memory ran out outside a call (reading the script, checking the
    // registry, ...): the host is gone by now, a document it held ended as
    // a failed end is, and the output keeps what it had.
    std::fputs("svgplay: out of memory (the document is not written)\n", stderr);
  }
  end_by_stop_signal(status);
  return checked_standard_output(status);
}

namespace {

int run(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--info") == 0) return print_info();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return kExitOk;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::string how;
    const std::string module = zolhost::ModuleLoader::default_path(&how);
    std::printf("svgplay %s\nmodule: %s (%s)\n", ZOL_VERSION, zolhost::printable_text(module).c_str(), how.c_str());
    // The module named is loaded too: one that cannot be is said, and the
    // version fails as every run would.
    zolhost::Host host;
    zolhost::ModuleLoader loader;
    if (!loader.load(host, module)) {
      std::fflush(stdout);
      std::fprintf(stderr, "svgplay: %s: no run can replay a script\n", loader.error().c_str());
      return svgplay::kExitDriverFailure;
    }
    return kExitOk;
  }

  svgplay::PlayOptions options;
  std::string script_path;
  bool have_script = false;
  bool options_ended = false;  // after "--" every argument is the script
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    bool matched = false;
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended) {
      if (have_script) return usage_error("one script at a time ('" + script_path + "' and '" + arg + "')");
      script_path = arg;
      have_script = true;
      continue;
    }
    if (arg == "--trace") {
      options.trace = true;
      continue;
    }
    if (arg == "--keep-going") {
      options.keep_going = true;
      continue;
    }
    if (arg == "--info" || arg == "--help" || arg == "-h" || arg == "--version")
      return usage_error(arg + " stands alone");
    for (const char* name : {"-o", "--output"}) {
      if (!option_value(argc, argv, &i, name, &value, &matched)) return usage_error(arg + " needs a file name");
      if (matched) {
        if (value.empty()) return usage_error(arg + " needs a file name, not an empty one");
        options.output = value;
        break;
      }
    }
    if (matched) continue;
    if (!option_value(argc, argv, &i, "--printer", &value, &matched)) return usage_error("--printer needs a name");
    if (matched) {
      if (value.empty()) return usage_error("--printer needs a name");
      options.printer = value;
      continue;
    }
    if (!option_value(argc, argv, &i, "--encoding", &value, &matched))
      return usage_error("--encoding needs a name");
    if (matched) {
      if (zolhost::encoding_by_name(value) == 0)
        return usage_error("--encoding takes UTF-8, Latin-1 or Windows-1252, not '" + value + "'");
      options.encoding = value;
      continue;
    }
    if (!option_value(argc, argv, &i, "--paper", &value, &matched)) return usage_error("--paper needs a name");
    if (matched) {
      if (value.empty()) return usage_error("--paper needs a name");
      options.paper = value;
      continue;
    }
    if (!option_value(argc, argv, &i, "--registry", &value, &matched))
      return usage_error("--registry needs a file name");
    if (matched) {
      options.registries.push_back(value);
      continue;
    }
    if (!option_value(argc, argv, &i, "--option", &value, &matched))
      return usage_error("--option needs NUMBER=VALUE");
    if (matched) {
      const size_t equals = value.find('=');
      const std::string number = value.substr(0, equals);
      char* end = nullptr;
      errno = 0;
      const long option = std::strtol(number.c_str(), &end, 10);
      if (equals == std::string::npos || number.empty() || *end != '\0' || errno != 0 || option <= 0 ||
          option > INT32_MAX)
        return usage_error("--option takes NUMBER=VALUE with a positive option number, not '" + value + "'");
      options.options.emplace_back(static_cast<int32_t>(option), value.substr(equals + 1));
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      // A script whose name begins with '-' is named after "--".
      struct stat info {};
      const bool file = ::stat(arg.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
      const bool script = arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".play") == 0;
      return usage_error("unknown option " + arg +
                         (file || script ? "; a script whose name begins with '-' goes after '--' (svgplay -- " + arg +
                                               ") or as ./" + arg
                                         : std::string()));
    }
    if (have_script) return usage_error("one script at a time ('" + script_path + "' and '" + arg + "')");
    script_path = arg;
    have_script = true;
  }
  if (!have_script) return usage_error("no script given");

  // The script is checked whole before it replays, then read again call
  // by call as it is replayed: memory does not grow with the script.
  std::string error;
  std::FILE* file = open_script(script_path, &error);
  if (file == nullptr) return usage_error(error);
  // Stopped while standard input was read: what came is not replayed.
  if (zolhost::delivery_stop_signal() != 0) {
    std::fclose(file);
    return kExitScriptError;
  }
  const std::string source = script_path == "-" ? "<stdin>" : script_path;
  zolhost::Host host;
  const int status = svgplay::play_file(host, file, source, options, stdout, stderr);
  std::fclose(file);
  return status;
}

}  // namespace
