// The failure sweep: replays a representative document per setting with
// svgplay's player, refusing allocation k (of any pool) and record write k
// (to any file) for every k in turn, each run in a process of its own, and
// checks every run:
//   - the replay answers a failure status, or the document is byte for byte
//     the one the run without a refusal wrote;
//   - the run neither crashes nor draws a sanitizer report (the process
//     ends normally);
//   - when the document has ended, no pool holds a block, no file is open,
//     no temporary file exists and no file reference the driver asked for
//     is still assigned;
//   - the destination holds the run's whole document, or else the earlier
//     file untouched (every other run finds one there) or nothing, and no
//     partial file lies beside it.
// It prints a table: setting, runs, failure statuses, identical successes,
// anything else (each such run is described below the table), and exits 1
// when anything else happened or a call of svgplay's is in no document.
//
//   sweep_failures [--setting NAME]... [--allocations | --writes] [--jobs N]
//   sweep_failures --setting NAME (--allocations | --writes) --show K
//   sweep_failures --calls
// The second form replays one run (refusal K), prints what svgplay said
// and leaves its document and the one without a refusal in the current
// folder (sweep-K.out, when the run wrote one, and sweep-0.out, replacing
// those of an earlier look), for a look at a run the table reports. The third only checks that the documents make every call.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "failure_sweep.h"
#include "host_files.h"
#include "loader.h"
#include "player.h"
#include "script.h"
#include "svg_check.h"
#include "sweep_documents.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using zoltest::FailureSweep;
using zoltest::SweepSetting;

namespace fs = std::filesystem;

constexpr char kEarlier[] = "an earlier file, to be left as it is\n";
constexpr int kRunSeconds = 120;  // a run that takes longer hangs

enum Verdict : int32_t { kIdentical, kFailureStatus, kOther };

// What a run reports to the sweep through its pipe.
struct Outcome {
  int32_t reached;  // the refusal was reached
  int32_t verdict;
  char note[480];   // for kOther: what went wrong
};

// A setting made ready: its script parsed and its registry in a file.
struct Prepared {
  const SweepSetting* setting;
  svgplay::Script script;
  std::string registry_file;
  std::string baseline;  // the document of the run without a refusal
};

std::string inflated(const std::string& data, bool* ok) {
  std::string error;
  std::string text = zoltest::inflated(data, 15 + 32, &error);
  *ok = error.empty();
  return text;
}

// The text inside the framing of the "framed protocol" setting; false when
// the bytes are not framed that way.
bool unframed(const std::string& bytes, std::string* text) {
  const std::string start = zoltest::kFrameFileStart;
  const std::string end = zoltest::kFrameFileEnd;
  if (bytes.size() < start.size() + end.size() || bytes.compare(0, start.size(), start) != 0 ||
      bytes.compare(bytes.size() - end.size(), end.size(), end) != 0)
    return false;
  const size_t stop = bytes.size() - end.size();
  for (size_t at = start.size(); at < stop;) {
    if (stop - at < 4 || bytes[at] != '[') return false;
    const size_t n = static_cast<uint8_t>(bytes[at + 1]) * 256u + static_cast<uint8_t>(bytes[at + 2]);
    if (stop - at < 4 + 2 * n || bytes[at + 3 + 2 * n] != ']') return false;
    for (size_t i = 0; i < n; ++i) text->push_back(static_cast<char>(std::stoi(bytes.substr(at + 3 + 2 * i, 2), nullptr, 16)));
    at += 4 + 2 * n;
  }
  return true;
}

// Empty when the delivered bytes are a sound document (inflated or taken
// out of their frames first, as the setting delivers it); else what is
// wrong.
std::string soundness(const SweepSetting& setting, const std::string& bytes) {
  std::string text;
  bool ok = true;
  if (setting.form == SweepSetting::kCompressed) text = inflated(bytes, &ok);
  else if (setting.form == SweepSetting::kFramed) ok = unframed(bytes, &text);
  else text = bytes;
  if (!ok) return "the document is no whole stream of its form";
  return zoltest::svg_error(text);
}

// What a host still holds for the document: empty when nothing.
std::string left_behind(zolhost::Host& host) {
  std::string left;
  for (const auto& [name, count] : host.pools_with_blocks())
    left += " pool " + name + " holds " + std::to_string(count) + " blocks;";
  const auto count = [&left](int64_t n, const char* what) {
    if (n == 0) return;
    left += ' ';
    left += std::to_string(n);
    left += what;
  };
  count(zolhost::open_file_count(host), " files open;");
  count(zolhost::temporary_file_count(host), " temporary files;");
  count(zolhost::assigned_reference_count(host), " references;");
  return left;
}

// The files of a folder other than `keep`.
// Whether `name` is one of the document's own images: "out_<number>.png",
// which the image writer puts beside the document it belongs to.
bool document_image(const std::string& name) {
  const std::string prefix = "out_", suffix = ".png";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The files in `folder` other than `keep` and the document's images.
std::vector<std::string> others_in(const std::string& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != keep && !document_image(name)) names.push_back(name);
  }
  return names;
}

void note(Outcome* outcome, const std::string& text) {
  outcome->verdict = kOther;
  std::snprintf(outcome->note, sizeof outcome->note, "%s", text.c_str());
}

// One run, in this process: the replay with refusal k (0: none) of `what`
// into `folder`/out.svg, judged.
Outcome run(const Prepared& p, FailureSweep::What what, int64_t k, const std::string& folder, bool earlier,
            std::string* said = nullptr) {
  Outcome outcome{};
  const std::string destination = folder + "/out.svg";
  std::FILE* quiet = std::fopen("/dev/null", "w");
  char* err_text = nullptr;
  size_t err_size = 0;
  std::FILE* err = open_memstream(&err_text, &err_size);
  std::string left = "(the replay never ended)";
  int status = -1;
  bool reached = false;
  {
    zolhost::Host host;
    svgplay::PlayOptions options;
    options.output = destination;
    options.registries = {p.registry_file};
    options.options = p.setting->options;
    options.keep_going = true;
    options.after_replay = [&] { left = left_behind(host); };
    if (k > 0) FailureSweep::arm_host(host, what, k);
    status = svgplay::play(host, p.script, options, quiet, err);
    reached = k > 0 && !FailureSweep::refusal_pending(host, what);
    FailureSweep::arm_host(host, what, 0);
  }
  std::fclose(err);
  std::fclose(quiet);
  const std::string messages(err_text, err_size);
  std::free(err_text);
  if (said != nullptr) *said = messages;
  outcome.reached = reached ? 1 : 0;

  const bool exists = fs::exists(destination);
  const std::string delivered = exists ? zoltest::read_file(destination) : "";
  const std::vector<std::string> others = others_in(folder, "out.svg");
  if (!left.empty()) {
    note(&outcome, "left behind:" + left);
  } else if (!others.empty()) {
    note(&outcome, "a file beside the destination: " + others.front());
  } else if (status == svgplay::kExitOk) {
    if (delivered == p.baseline) outcome.verdict = kIdentical;
    else note(&outcome, exists ? "success with a different document" : "success without a document");
  } else if (status != svgplay::kExitDriverFailure) {
    note(&outcome, "svgplay exit status " + std::to_string(status) + ": " + messages.substr(0, 300));
  } else if (earlier ? delivered == kEarlier : !exists) {
    outcome.verdict = kFailureStatus;
  } else if (messages.find(": close answered ") != std::string::npos ||
             messages.find("ended the task") != std::string::npos) {
    note(&outcome, exists ? "the document failed and the destination changed" : "the earlier file is gone");
  } else {
    // A call before the end answered a failure (the host was told) and the
    // document was still delivered: it must be whole.
    const std::string problem = soundness(*p.setting, delivered);
    if (problem.empty()) outcome.verdict = kFailureStatus;
    else note(&outcome, "delivered after a failed call and not sound: " + problem.substr(0, 300));
  }
  return outcome;
}

// Runs `run` in a child process; a child that dies or does not report is
// judged here.
struct Child {
  pid_t pid = -1;
  int pipe = -1;
  int64_t k = 0;
};

Child start(const Prepared& p, FailureSweep::What what, int64_t k, const std::string& folder) {
  // The run's host makes its folder of temporary files beside the run's
  // folder: a child ends without the host's clean-up at process exit, so
  // the folder goes with the run's, not into the system's.
  const std::string temporary = folder + "-tmp";
  fs::remove_all(folder);
  fs::remove_all(temporary);
  fs::create_directories(folder);
  fs::create_directories(temporary);
  const bool earlier = k % 2 == 1;
  if (earlier) zoltest::write_file(folder + "/out.svg", kEarlier);
  int ends[2];
  if (::pipe(ends) != 0) {
    std::perror("sweep_failures: pipe");
    std::exit(2);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("sweep_failures: fork");
    std::exit(2);
  }
  if (pid == 0) {
    ::close(ends[0]);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ::alarm(kRunSeconds);
    const Outcome outcome = run(p, what, k, folder, earlier);
    const ssize_t written = ::write(ends[1], &outcome, sizeof outcome);
    ::_exit(written == static_cast<ssize_t>(sizeof outcome) ? 0 : 3);
  }
  ::close(ends[1]);
  return Child{pid, ends[0], k};
}

Outcome finish(const Child& child) {
  Outcome outcome{};
  const ssize_t got = ::read(child.pipe, &outcome, sizeof outcome);
  ::close(child.pipe);
  int wait_status = 0;
  ::waitpid(child.pid, &wait_status, 0);
  if (WIFSIGNALED(wait_status)) {
    outcome = Outcome{};
    outcome.reached = 1;  // the sweep goes on past it
    note(&outcome, std::string("crashed: ") + strsignal(WTERMSIG(wait_status)) + " (a sanitizer report aborts)");
  } else if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0 || got != static_cast<ssize_t>(sizeof outcome)) {
    outcome = Outcome{};
    outcome.reached = 1;
    note(&outcome, "ended with exit status " + std::to_string(WEXITSTATUS(wait_status)) +
                       " before reporting (a sanitizer report?)");
  }
  return outcome;
}

struct Row {
  std::string setting;
  std::string sweep;
  int64_t runs = 0;
  int64_t failures = 0;
  int64_t identical = 0;
  int64_t other = 0;
};

// Sweeps one setting over one kind of refusal, `jobs` runs at a time, until
// a run no longer reaches its refusal.
Row sweep(const Prepared& p, FailureSweep::What what, int jobs, const std::string& base,
          std::vector<std::string>* reports) {
  Row row{p.setting->name, what == FailureSweep::kAllocations ? "allocations" : "record writes"};
  int64_t k = 0;
  for (bool more = true; more;) {
    std::vector<Child> children;
    for (int j = 0; j < jobs; ++j) children.push_back(start(p, what, ++k, base + "/run" + std::to_string(j)));
    for (const Child& child : children) {
      const Outcome outcome = finish(child);
      // A run that did not reach its refusal ran to its end: no later
      // refusal can be reached either.
      if (outcome.reached == 0) more = false;
      if (outcome.reached == 0 && outcome.verdict != kOther) continue;
      ++row.runs;
      if (outcome.verdict == kIdentical) ++row.identical;
      else if (outcome.verdict == kFailureStatus) ++row.failures;
      else {
        ++row.other;
        reports->push_back(row.setting + ", " + row.sweep + " " + std::to_string(child.k) + ": " + outcome.note);
      }
    }
  }
  return row;
}

bool prepare(const SweepSetting& setting, const std::string& base, Prepared* p) {
  p->setting = &setting;
  svgplay::ScriptError error;
  if (!svgplay::parse_script(setting.script, setting.name, &p->script, &error)) {
    std::fprintf(stderr, "sweep_failures: %s\n", svgplay::format_error(setting.name, error).c_str());
    return false;
  }
  p->registry_file = base + "/settings.reg";
  zoltest::write_file(p->registry_file, setting.registry);
  // The run without a refusal: a whole, sound document, nothing left.
  const Child child = start(*p, FailureSweep::kAllocations, 0, base + "/baseline");
  const Outcome outcome = finish(child);
  const std::string document = zoltest::read_file(base + "/baseline/out.svg");
  const std::string problem = outcome.verdict == kOther && std::strncmp(outcome.note, "success with", 12) != 0
                                  ? std::string(outcome.note)
                                  : soundness(setting, document);
  if (!problem.empty()) {
    std::fprintf(stderr, "sweep_failures: %s: the run without a refusal fails: %s\n", setting.name.c_str(),
                 problem.c_str());
    return false;
  }
  p->baseline = document;
  return true;
}

// The calls of svgplay that no setting's script makes.
std::vector<std::string> calls_missing(const std::vector<Prepared>& prepared) {
  std::set<std::string> made;
  for (const Prepared& p : prepared)
    for (const svgplay::Call& call : p.script.calls) made.insert(call.spec->name);
  std::vector<std::string> missing;
  for (const svgplay::CallSpec& spec : svgplay::call_table())
    if (made.count(spec.name) == 0) missing.push_back(spec.name);
  return missing;
}

int usage() {
  std::fprintf(stderr,
               "usage: sweep_failures [--setting NAME]... [--allocations | --writes] [--jobs N]\n"
               "settings:");
  for (const SweepSetting& s : zoltest::sweep_settings()) std::fprintf(stderr, " \"%s\"", s.name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  bool allocations = true;
  bool writes = true;
  const char* jobs_text = std::getenv("ZOL_JOBS");
  int jobs = jobs_text != nullptr ? std::atoi(jobs_text) : 4;
  int64_t show = 0;
  bool calls_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--setting" && i + 1 < argc) {
      names.push_back(argv[++i]);
    } else if (arg == "--allocations") {
      writes = false;
    } else if (arg == "--writes") {
      allocations = false;
    } else if (arg == "--calls") {
      calls_only = true;
    } else if (arg == "--show" && i + 1 < argc) {
      show = std::atoll(argv[++i]);
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (jobs < 1) jobs = 1;
  if (show > 0 && (names.size() != 1 || allocations == writes)) return usage();
  // A run's own report goes through its pipe: a reader gone must not kill
  // the sweep.
  ::signal(SIGPIPE, SIG_IGN);

  if (calls_only) {
    std::vector<Prepared> parsed(zoltest::sweep_settings().size());
    for (size_t i = 0; i < parsed.size(); ++i) {
      svgplay::ScriptError error;
      const SweepSetting& setting = zoltest::sweep_settings()[i];
      if (!svgplay::parse_script(setting.script, setting.name, &parsed[i].script, &error)) {
        std::fprintf(stderr, "sweep_failures: %s\n", svgplay::format_error(setting.name, error).c_str());
        return 1;
      }
    }
    const std::vector<std::string> missing = calls_missing(parsed);
    for (const std::string& name : missing) std::printf("no document makes the call %s\n", name.c_str());
    return missing.empty() ? 0 : 1;
  }
  // The module is mapped once, here, untouched: every run enters it afresh
  // in its own process without loading it again.
  if (::dlopen(zolhost::ModuleLoader::default_path().c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "sweep_failures: %s\n", ::dlerror());
    return 2;
  }
  zoltest::TempFolder folder("zolsweep");
  // What the runs inherit as their temporary folder: it must stay empty,
  // since each run's host keeps its temporary files beside the run's own
  // folder (a run ends without the host's clean-up at exit).
  const std::string inherited = folder.path() + "/inherited";
  fs::create_directories(inherited);
  ::setenv("TMPDIR", inherited.c_str(), 1);
  std::vector<Prepared> prepared;
  prepared.reserve(zoltest::sweep_settings().size());
  for (const SweepSetting& setting : zoltest::sweep_settings()) {
    if (!names.empty() && std::find(names.begin(), names.end(), setting.name) == names.end()) continue;
    const std::string base = folder.path() + "/" + std::to_string(prepared.size());
    fs::create_directories(base);
    prepared.emplace_back();
    if (!prepare(setting, base, &prepared.back())) return 1;
  }
  if (prepared.empty()) return usage();
  if (show > 0) {
    const std::string base = folder.path() + "/0/show";
    fs::create_directories(base);
    std::string said;
    const Outcome outcome =
        run(prepared[0], allocations ? FailureSweep::kAllocations : FailureSweep::kRecordWrites, show, base, false,
            &said);
    std::printf("%s %lld: %s%s\n%s", allocations ? "allocation" : "record write", static_cast<long long>(show),
                outcome.verdict == kIdentical ? "identical success" : outcome.verdict == kFailureStatus ? "failure status" : "",
                outcome.note, said.c_str());
    // Each look replaces the last one's files: a run that writes no
    // document leaves no sweep-K.out of an earlier look behind.
    zoltest::write_file("sweep-0.out", prepared[0].baseline);
    const std::string kept = std::string("sweep-") + std::to_string(show) + ".out";
    std::error_code ignored;
    fs::remove(kept, ignored);
    if (fs::exists(base + "/out.svg")) fs::copy_file(base + "/out.svg", kept);
    return 0;
  }

  std::vector<Row> rows;
  std::vector<std::string> reports;
  for (size_t i = 0; i < prepared.size(); ++i) {
    const std::string base = folder.path() + "/" + std::to_string(i);
    if (allocations) rows.push_back(sweep(prepared[i], FailureSweep::kAllocations, jobs, base, &reports));
    if (writes) rows.push_back(sweep(prepared[i], FailureSweep::kRecordWrites, jobs, base, &reports));
  }

  std::printf("%-24s %-14s %8s %17s %20s %14s\n", "setting", "refused", "runs", "failure statuses",
              "identical successes", "anything else");
  Row total{"total", ""};
  for (const Row& r : rows) {
    std::printf("%-24s %-14s %8lld %17lld %20lld %14lld\n", r.setting.c_str(), r.sweep.c_str(),
                static_cast<long long>(r.runs), static_cast<long long>(r.failures),
                static_cast<long long>(r.identical), static_cast<long long>(r.other));
    total.runs += r.runs;
    total.failures += r.failures;
    total.identical += r.identical;
    total.other += r.other;
  }
  std::printf("%-24s %-14s %8lld %17lld %20lld %14lld\n", "total", "", static_cast<long long>(total.runs),
              static_cast<long long>(total.failures), static_cast<long long>(total.identical),
              static_cast<long long>(total.other));
  for (const std::string& report : reports) std::printf("  %s\n", report.c_str());
  bool sound = total.other == 0;
  if (!fs::is_empty(inherited)) {
    std::printf("  the runs left %lld entries in the temporary folder they inherited\n",
                static_cast<long long>(std::distance(fs::directory_iterator(inherited), fs::directory_iterator())));
    sound = false;
  }
  if (names.empty()) {
    const std::vector<std::string> missing = calls_missing(prepared);
    for (const std::string& name : missing) std::printf("  no document makes the call %s\n", name.c_str());
    sound = sound && missing.empty();
  }
  return sound ? 0 : 1;
}
