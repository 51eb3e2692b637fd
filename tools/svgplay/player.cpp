// The player: sets up the host, loads the module, replays every call and
// reports its answer; a stop asked for by a signal, the PNG files the
// script names, the host's lines as they come, and the entry points (a
// script in memory, a script file checked whole, then replayed call by
// call). What is said of the document at the end and the warnings:
// player_reports.cpp; the checks of the destination and the inputs:
// run_checks.cpp; standard output and the viewer's copies:
// document_copies.cpp.
#include "player.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "host/status.h"
#include "host_control_blocks.h"
#include "host_delivery.h"
#include "host_disk_writes.h"
#include "host_encodings.h"
#include "host_files.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "player_state.h"
#include "png_file.h"

namespace svgplay {

namespace replay {

void Player::end_ended_task() {
  if (device_ == nullptr || device_->record()->dcb == nullptr) return;
  try {
    dev().yugfesl(device_->record());
  } catch (const TaskExit&) {
    // The end of the document cannot end the task a second time.
  }
  flush_host_lines();
}

namespace {

// The printer's viewer command, blanks around it removed; empty for none.
std::string viewer_command(Host& host, const std::string& printer) {
  const Registry::Value* value = registry(host).value(printer_key(printer) + "\\ADVANCED", "Viewer");
  if (value == nullptr || value->type != kRegistryText) return "";
  const std::string& text = value->bytes;
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The names of a key's sub-keys, in the registry's order.
std::vector<std::string> key_names(Host& host, const std::string& path) {
  std::vector<std::string> names;
  if (const Registry::Key* key = registry(host).find(path))
    for (const auto& sub : key->keys) names.push_back(sub->name);
  return names;
}

// "PREFIX'a', 'b'", or nothing for no names.
std::string names_listed(const char* prefix, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string text = prefix;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += ", ";
    text += '\'';
    text += names[k];
    text += '\'';
  }
  return text;
}

}  // namespace

int Player::run() {
  for (const Call& call : script_.calls)
    if (call.spec->id == CallId::BeginImage) ++image_calls_;
  const int begun = begin();
  if (begun >= 0) return begun;
  for (const Call& call : script_.calls)
    if (!step(call)) return exit_;
  return end();
}

int Player::begin() {
  for (const std::string& file : options_.registries) {
    std::string error;
    if (!load_registry_file(host_, file, &error)) {
      std::fprintf(err_, "svgplay: %s\n", error.c_str());
      return kExitScriptError;
    }
  }
  for (const auto& [number, value] : options_.options) {
    apply_option(host_, number, value);
    warn_unread_option(number);
  }
  if (!options_.encoding.empty()) {
    const int32_t encoding = encoding_by_name(options_.encoding);
    if (encoding == 0) {
      std::fprintf(err_, "svgplay: the host knows no text encoding '%s'\n", printable_text(options_.encoding).c_str());
      return kExitScriptError;
    }
    host_.set_session_encoding(encoding);
  }
  const std::string printer = printer_name(host_, options_.printer);
  if (registry(host_).find(printer_key(printer)) == nullptr) {
    std::fprintf(err_, "svgplay: the registry has no printer '%s' (no key %s)%s\n", printable_text(printer).c_str(),
                 printable_text(printer_key(printer)).c_str(),
                 printable_text(names_listed("; it has ", key_names(host_, "CORE\\PRINTING\\PRINTERS"))).c_str());
    return kExitScriptError;
  }
  print_options(host_).printer = printer;
  if (!options_.paper.empty()) {
    if (!known_paper(host_, printer, options_.paper)) {
      std::fprintf(err_, "svgplay: the printer %s lists no paper '%s' (its PRINTER SETUP\\PAPER SIZES)%s\n",
                   printable_text(printer).c_str(), printable_text(options_.paper).c_str(),
                   printable_text(names_listed("; it lists ", known_papers(host_, printer))).c_str());
      return kExitScriptError;
    }
    // The host names the paper without its size: the driver reads the size
    // from the registry's paper table ("CORE\PRINTING\PAPER SIZES").
    PrintOptions& print = print_options(host_);
    print.paper = options_.paper;
    print.paper_width = 0;
    print.paper_height = 0;
  }
  // A compressed document is bytes no terminal shows: it goes to a file.
  if (document_out_ != nullptr && ::isatty(::fileno(document_out_)) == 1 && document_compressed(host_, printer)) {
    std::fprintf(err_,
                 "svgplay: the document is compressed (the Compression settings of [%s\\ADVANCED]) and standard "
                 "output is a terminal: redirect it to a file (svgplay SCRIPT -o - > out.svgz) or give -o a file "
                 "name\n",
                 printable_text(printer_key(printer)).c_str());
    return kExitScriptError;
  }
  std::string output = options_.output.empty() ? default_output(host_, printer, script_.source) : options_.output;
  viewer_ = viewer_command(host_, printer);
  // Without -o the driver would hand the viewer its temporary file and
  // remove it once the viewer's command returns: a viewer that hands the
  // file on to a program already running (a browser's window) and returns
  // at once would find none, and no image files beside it. The document is
  // written in a process folder of the host's instead, with its images,
  // handed to the viewer there and left for a later run to reclaim.
  viewer_spool_ = document_out_ == nullptr && options_.output.empty() && !viewer_.empty();
  if (document_out_ != nullptr || viewer_spool_) {
    // -o - (or a viewer's document): the driver writes the document in a
    // process folder of the host's (reclaimed by a later run once this one
    // has ended), under the name it would have had; it is copied out (or
    // handed to the viewer there) once closed.
    const std::string base = temporary_base();
    const std::string folder = make_process_folder(base);
    if (folder.empty()) {
      std::fprintf(err_, "svgplay: cannot make a folder for the document in %s: %s\n", printable_text(base).c_str(),
                   std::strerror(errno));
      return kExitDriverFailure;
    }
    spool_folder_ = folder;
    output = folder + "/" + std::filesystem::path(default_output(host_, printer, script_.source)).filename().string();
  }
  // The destination is checked as it was given: "file/../x.svg" goes
  // through "file", which must be a folder, as the system has it.
  given_output_ = std::filesystem::absolute(output).string();
  output_ = std::filesystem::path(given_output_).lexically_normal().string();
  if (!read_image_files()) return kExitScriptError;
  // The driver writes the document to the output (or svgplay's folder)
  // also when the printer has a viewer, and svgplay runs the viewer on it.
  if (!viewer_.empty()) registry(host_).remove_value(printer_key(printer) + "\\ADVANCED", "Viewer");
  set_lock_wait_notice([this](const std::string& target, const std::string& lock) {
    std::fprintf(err_, "svgplay: waiting for %s: another run is writing it (it holds %s)\n",
                 printable_text(target).c_str(), printable_text(lock).c_str());
    std::fflush(err_);
  });
  // What settling a stopped run's journal put back or removed is said.
  set_settle_notice([this](const std::string&, const std::string& said) {
    flush_host_lines();
    std::fprintf(err_, "svgplay: %s\n", said.c_str());
  });
  if (!inputs_kept_apart()) return kExitScriptError;
  if (!destination_writable() || !settle_destination()) return kExitDriverFailure;
  const RegistryFindings findings = check_registry(registry_, printer);
  for (const std::string& warning : findings.warnings)
    std::fprintf(err_, "svgplay: warning: %s\n", printable_text(warning).c_str());
  // The document's name goes where the viewer's command has %s: without
  // one the viewer is run on no file.
  if (!viewer_.empty() && viewer_.find("%s") == std::string::npos)
    std::fprintf(err_,
                 "svgplay: warning: [%s\\ADVANCED] Viewer = \"%s\" has no %%s, where the document's name goes, so "
                 "the viewer is run without it and gets no file (write Viewer = \"%s %%s\")\n",
                 printable_text(printer_key(printer)).c_str(), printable_text(viewer_).c_str(),
                 printable_text(viewer_).c_str());
  // A value the driver cannot hold, or would write into the document as
  // it stands: nothing replays.
  for (const std::string& refusal : findings.refusals)
    std::fprintf(err_, "svgplay: %s\n", printable_text(refusal).c_str());
  if (!findings.refusals.empty()) return kExitScriptError;
  // Compression asked for at a level the driver writes plain.
  const CompressionReading compression = read_compression(host_, printer);
  if (compression.asked && !compression.compressed)
    std::fprintf(err_, "svgplay: warning: %s\n", compression.level_problem().c_str());
  for (const std::string& warning : framing_warnings(host_, printer, compression.compressed))
    std::fprintf(err_, "svgplay: warning: %s\n", printable_text(warning).c_str());

  const std::string module = options_.module_path.empty() ? ModuleLoader::default_path() : options_.module_path;
  if (!loader_.load(host_, module)) {
    std::fprintf(err_, "svgplay: %s\n", loader_.error().c_str());
    return kExitDriverFailure;
  }
  task_ = std::make_unique<Task>(&host_, "SVGPLAY");
  device_ = std::make_unique<Device>(*task_, printer);
  handle_ = device_->handle();
  set_output_path(host_, *device_, output_);

  // The picture record the page entries read, with the options that let a
  // page's description through; the script's link areas reach the driver
  // as the picture's data set, and the files the driver writes beside the
  // output are registered with the picture's delivery object.
  // A page's pass reads the page's areas only (the ones the driver takes),
  // so that a document's hot spots cost their number, not that times the
  // pages.
  gsublib_ = prepare_picture(host_);
  set_link_area_passes(host_, LinkAreaPasses::kPictureAreas);

  return -1;
}

std::vector<std::string> Player::files_beside_output() {
  const std::filesystem::path folder = std::filesystem::path(output_).parent_path();
  std::vector<std::string> files;
  for (const DeliveredFile& file : delivered())
    if (std::filesystem::path(file.path).parent_path() == folder) files.push_back(file.path);
  return files;
}

const std::vector<DeliveredFile>& Player::delivered() {
  const std::vector<DeliveredFile>& files = delivered_files(host_);
  const int64_t registered = delivered_file_count(host_);
  for (size_t i = first_unseen(files.size(), registered, delivered_seen_); i < files.size(); ++i)
    delivered_.push_back(files[i]);
  delivered_seen_ = registered;
  return delivered_;
}

void Player::say_out_of_memory(const Call& call) {
  // What is said allocates as little as it can: the lines the host holds
  // go if they can, and the script is named as it shows if it can.
  std::string source = "the script";
  try {
    flush_host_lines();
    source = printable_text(script_.source);
  } catch (const std::bad_alloc&) {
  }
  std::fprintf(err_, "%s:%d:1: %s: out of memory (the replay stops; the document is not written)\n",
               source.c_str(), call.line, call.spec->name);
}

bool Player::step(const Call& call) {
  flush_host_lines();
  if (interrupted()) return false;
  // A script read call by call (standard input or a file replayed in flat
  // memory) has its PNG file read as its call comes.
  if (call.spec->id == CallId::Image && call.arg("file").given && png_files_.count(&call) == 0 &&
      !read_image_file(call))
    return stop(kExitScriptError);
  registry_.clear_missing();
  last_problem_.clear();
  const int64_t reads_before = opened_for_reading_count(host_);
  const int64_t messages_before = host_.messages_added();
  Answer answer;
  try {
    answer = perform(call);
  } catch (const TaskExit& exit) {
    flush_host_lines();
    std::fprintf(err_, "%s: %s: the driver ended the task with status %s: %s\n", where(call).c_str(),
                 call.spec->name, hex(exit.status).c_str(), status_text(exit.status).c_str());
    end_ended_task();
    return stop(kExitDriverFailure);
  } catch (const ReplayError& error) {
    flush_host_lines();
    std::fprintf(err_, "%s:%d:%d: %s\n", printable_text(script_.source).c_str(), call.line, error.column,
                 error.message.c_str());
    return stop(kExitScriptError);
  } catch (const std::bad_alloc&) {
    // svgplay's own memory (or a routine of the host's it called) ran
    // out: the replay stops, and the document open is ended by the host as
    // a failed end is, its output keeping what it had.
    say_out_of_memory(call);
    return stop(kExitDriverFailure);
  } catch (const std::exception& error) {
    flush_host_lines();
    std::fprintf(err_, "%s: %s: the host stopped the replay: %s\n", where(call).c_str(), call.spec->name,
                 printable_text(error.what()).c_str());
    if (options_.after_host_stop) options_.after_host_stop(call, error.what());
    return stop(kExitDriverFailure);
  }
  (void)delivered();  // before the host's record drops the oldest
  // The call read alone goes now.
  if (script_.calls.empty() && call.spec->id == CallId::Image) png_files_.erase(&call);
  if (call.spec->id == CallId::Link || call.spec->id == CallId::Tooltip) ++hot_spot_calls_;
  if (call.spec->id == CallId::Page && opened_) note_page(call);
  flush_host_lines();
  const bool failure = answer.has_status && failed(answer.status);
  // A stop asked for while the call ran (Ctrl-C during the close) made it
  // fail: said as the stop, not as a failure of its own.
  if (failure && delivery_stop_signal() != 0) {
    interrupted();
    return false;
  }
  if (options_.trace && !failure) {
    std::fprintf(err_, "%s: %s -> %s\n", where(call).c_str(), call.spec->name,
                 answer.has_status ? hex(answer.status).c_str() : "done");
  }
  if (!failure) watch_faces(call, reads_before);
  if (failure) {
    std::string meaning = status_text(answer.status);
    const std::string& missing = registry_.last_missing();
    if (answer.status == kRegistryNotFound && !missing.empty()) {
      meaning += " (the last one looked for: ";
      meaning += printable_text(missing);
      meaning += ')';
    }
    if (answer.status == kRegistryNotFound) meaning += typeface_advice(call);
    const std::string too_large = answer.status == kFontEngine ? size_advice(call, messages_before) : "";
    if (!too_large.empty())
      meaning += too_large;
    else if (answer.status == kFontEngine && opened_for_reading_count(host_) != reads_before)
      meaning += face_file_advice(last_opened_for_reading(host_));
    meaning += failure_advice(call, answer.status);
    std::fprintf(err_, "%s: %s answered %s: %s\n", where(call).c_str(), call.spec->name, hex(answer.status).c_str(),
                 meaning.c_str());
    failed_any_ = true;
    if (!options_.keep_going) return stop(kExitDriverFailure);
  }
  if (!failure) warn_after(call);
  if (call.spec->id == CallId::Open && answer.has_status && answer.status == kOk) {
    opened_ = true;
    closed_ = false;
    query_open_line_ = (call.arg("flags").number & 1) != 0 || call.arg("query").number != 0 ? call.line : 0;
    if (options_.after_open) options_.after_open(call);
  }
  if (call.spec->id == CallId::Close) {
    close_called_ = true;
    // A document with nothing drawn closes with a warning: it was
    // discarded. One in place whose folder could not be flushed closes
    // with another: it was delivered, and may not survive a crash (said
    // where it is the user's file: a copy for standard output or the
    // viewer's in svgplay's folder is not kept for later).
    if (answer.has_status &&
        (answer.status == kOk || answer.status == kNothingDrawn || answer.status == kDeliveredNotFlushed)) {
      closed_ = true;
      if (answer.status == kDeliveredNotFlushed && document_out_ == nullptr && !viewer_spool_) {
        unflushed_ = true;
        std::fprintf(err_, "%s: %s answered %s: %s (the host's line above says why)\n", where(call).c_str(),
                     call.spec->name, hex(answer.status).c_str(), status_text(answer.status).c_str());
      }
      if (options_.after_close) options_.after_close(call, output_);
    }
  }
  return true;
}

int Player::end() {
  flush_host_lines();
  warn_dropped_hot_spots();
  warn_untold_texts();
  const int outcome = report_document();
  if (failed_any_ || unflushed_) return kExitDriverFailure;
  // An error the driver reported without failing a call (the font engine
  // could not size the embedded glyphs, ...) left the document without
  // what it names: the run does not succeed.
  if (outcome == kExitOk && errors_reported_ > 0 && closed_) {
    std::fprintf(err_, "svgplay: the driver reported %s while writing the document (the ERROR line%s above): it "
                 "lacks what %s\n",
                 errors_reported_ == 1 ? "an error" : (std::to_string(errors_reported_) + " errors").c_str(),
                 errors_reported_ == 1 ? "" : "s", errors_reported_ == 1 ? "it names" : "they name");
    return kExitDriverFailure;
  }
  return outcome;
}

namespace {

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace

bool Player::interrupted() {
  const int signal = delivery_stop_signal();
  if (signal == 0) return false;
  if (!said_stop_) {
    said_stop_ = true;
    flush_host_lines();
    // A stop that came while the document took its place waited for it:
    // the lines above say what was written.
    const std::string part = copied_before_stop_ > 0 ? ": the document was not written whole (standard output has its "
                                                       "first " + std::to_string(copied_before_stop_) + " bytes)"
                                                     : ": the document was not written";
    std::fprintf(err_, "svgplay: stopped by %s%s\n", signal_name(signal),
                 written_                    ? " after the files above were written"
                 : copied_before_stop_ >= 0 ? part.c_str()
                 : closed_                   ? ""
                                             : ": the document was not written");
  }
  stop(128 + signal);
  return true;
}

Player::~Player() {
  // The host may outlive the player: it no longer calls it.
  set_lock_wait_notice(nullptr);
  set_settle_notice(nullptr);
  if (spool_folder_.empty()) return;
  // A viewer's document stays for the viewer (which may read it after its
  // command returned): a later run reclaims the folder once its grace is
  // over.
  if (viewed_) {
    (void)keep_process_folder(spool_folder_);
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(spool_folder_, ignored);
  release_process_folder(spool_folder_);
}

// Reads every PNG file the script names before the first call replays.
bool Player::read_image_files() {
  for (const Call& call : script_.calls)
    if (call.spec->id == CallId::Image && call.arg("file").given && !read_image_file(call)) return false;
  return true;
}

bool Player::check_image_file(const Call& call) {
  if (call.spec->id != CallId::Image || !call.arg("file").given) return true;
  const bool read = read_image_file(call);
  png_files_.erase(&call);
  return read;
}

// Reads the PNG file an image call names; false (the error said) when it
// cannot be read.
bool Player::read_image_file(const Call& call) {
  const Value& file = call.arg("file");
  // A relative path is taken from the script's folder (a script on
  // standard input: the working folder).
  std::filesystem::path path(file.text);
  if (path.is_relative() && script_.source != "<stdin>" && script_.source != "-")
    path = std::filesystem::path(script_.source).parent_path() / path;
  PngPixels png;
  std::string error;
  if (!read_png(path.lexically_normal().string(), &png, &error)) {
    std::fprintf(err_, "%s:%d:%d: %s\n", printable_text(script_.source).c_str(), call.line, file.column,
                 printable_text(error).c_str());
    return false;
  }
  png_files_[&call] = std::move(png);
  png_paths_.insert(path.lexically_normal().string());
  return true;
}

void Player::write_host_lines() {
  const std::vector<std::string>& problems = file_problems_;
  // A problem the host met again at once (the driver tries a face twice)
  // is said once.
  for (size_t i = first_unseen(problems.size(), problems_noted_, problems_seen_); i < problems.size(); ++i) {
    if (problems[i] == last_problem_) continue;
    last_problem_ = problems[i];
    std::fprintf(err_, "host: %s\n", as_user_sees(problems[i]).c_str());
  }
  problems_seen_ = problems_noted_;
  // The error log's line of a failure that ends with the problem just
  // said ("ERROR: ...: cannot write PATH: REASON.") says it again: left
  // out, the problem is said once.
  const auto repeats_problem = [this](const std::string& line) {
    if (last_problem_.empty() || line.rfind("ERROR: ", 0) != 0) return false;
    const std::string tail = last_problem_ + ".";
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
           (line.size() == tail.size() + 7 || line.compare(line.size() - tail.size() - 2, 2, ": ") == 0);
  };
  const std::vector<std::string>& log = host_.log();
  for (size_t i = first_unseen(log.size(), host_.log_added(), log_seen_); i < log.size(); ++i)
    if (!repeats_problem(log[i])) std::fprintf(err_, "host: %s\n", as_user_sees(log[i]).c_str());
  log_seen_ = host_.log_added();
  const std::vector<HostMessage>& messages = host_.messages();
  for (size_t i = first_unseen(messages.size(), host_.messages_added(), messages_seen_); i < messages.size(); ++i) {
    const HostMessage& message = messages[i];
    if (message.text.rfind("ERROR:", 0) == 0) ++errors_reported_;
    if (written_note(message))
      held_notes_.push_back(message.text);
    else
      std::fprintf(err_, "%s\n", as_user_sees(message.text).c_str());
  }
  messages_seen_ = host_.messages_added();
  const std::vector<std::string>& trace = host_.trace();
  for (size_t i = first_unseen(trace.size(), host_.trace_added(), trace_seen_); i < trace.size() && options_.trace; ++i)
    std::fprintf(err_, "trace: %s\n", trace[i].c_str());
  trace_seen_ = host_.trace_added();
}

}  // namespace replay

int play(zolhost::Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err) {
  replay::Player player(host, script, options, out, err);
  int status = player.run();
  if (player.interrupted()) status = player.exit_status();
  if (options.after_replay) options.after_replay();
  std::fflush(out);
  std::fflush(err);
  return status;
}

int play_file(zolhost::Host& host, std::FILE* script_file, const std::string& source, const PlayOptions& options,
              std::FILE* out, std::FILE* err) {
  Script script;
  script.source = source;
  replay::Player player(host, script, options, out, err);
  // The whole script is checked first (a script with an error replays
  // nothing), keeping only its calls that name PNG files; each of those is
  // read once before anything replays (a file that cannot be read replays
  // nothing), and again as its call comes, so that memory holds one at a
  // time.
  std::vector<Call> image_calls;
  // svgplay writes one document a run: a second `open` would replace the
  // first document with its own, so a script holding one replays nothing.
  // The check goes on to the end, so that an error of the script's own is
  // said first, as it always is.
  // A call after the close would answer that no document is open, the
  // document written all the same: it is refused the same way (a second
  // document, the root of such a script, is said first).
  int first_open = 0;
  int close_line = 0;
  ScriptError second_open, after_close, page_first;
  int64_t begin_images = 0;
  int64_t calls = 0;
  const std::function<bool(Call&)> check = [&](Call& call) {
    if (zolhost::delivery_stop_signal() != 0) return false;  // stopped: nothing replays
    ++calls;
    if (call.spec->id == CallId::Image && call.arg("file").given) image_calls.push_back(call);
    if (call.spec->id == CallId::BeginImage) ++begin_images;
    if (call.spec->id == CallId::Open && first_open != 0 && second_open.line == 0)
      second_open = replay::second_document(call, first_open);
    else if (close_line != 0 && after_close.line == 0)
      after_close = replay::call_after_close(call, close_line);
    // A page before the opening begins nothing, and its name and
    // description go nowhere: refused the same way.
    if (call.spec->id == CallId::Page && first_open == 0 && page_first.line == 0)
      page_first = replay::page_before_open(call);
    if (call.spec->id == CallId::Open && first_open == 0) first_open = call.line;
    if (call.spec->id == CallId::Close && close_line == 0) close_line = call.line;
    return true;
  };
  ScriptError check_error;
  ScriptError not_utf8;
  bool not_latin = false;
  bool checked = parse_script_file(script_file, source, check, &check_error, &not_utf8, &not_latin);
  if (checked && (second_open.line != 0 || after_close.line != 0 || page_first.line != 0)) {
    checked = false;
    check_error = second_open.line != 0 ? second_open : page_first.line != 0 ? page_first : after_close;
  }
  // Text in another encoding than the one the script is read in goes to
  // the document as other characters: said once, with where.
  if (checked && not_utf8.line != 0 &&
      (options.encoding.empty() || zolhost::encoding_by_name(options.encoding) == zolhost::kEncodingUtf8)) {
    if (not_latin)
      std::fprintf(err,
                   "svgplay: warning: %s: svgplay reads the script as UTF-8, and the text looks like text of "
                   "another script than Latin (Japanese, Chinese, Cyrillic, ...), which none of the encodings "
                   "--encoding takes holds (Latin-1 and Windows-1252 hold Western text alone): save the script as "
                   "UTF-8 (iconv -f SHIFT_JIS -t UTF-8 %s > NEW.play, naming its encoding)\n",
                   format_error(source, not_utf8).c_str(), script_in_command(source).c_str());
    else
      std::fprintf(err,
                   "svgplay: warning: %s: svgplay reads the script as UTF-8 (give its encoding with --encoding "
                   "Latin-1 or --encoding Windows-1252, or save it as UTF-8)\n",
                   format_error(source, not_utf8).c_str());
  }
  int status = kExitScriptError;
  // A script without a call (an empty file, nothing on standard input)
  // has no document to write: said, not taken for a run that wrote one.
  if (checked && calls == 0 && zolhost::delivery_stop_signal() == 0) {
    std::fprintf(err,
                 "svgplay: %s holds no call, so there is no document (a script opens one with 'open', draws on a "
                 "page and ends with 'close': docs/calls.md)\n",
                 source == "<stdin>" ? "standard input" : zolhost::printable_text(source).c_str());
    checked = false;
  } else if (!checked) {
    if (check_error.line == 0)
      std::fprintf(err, "svgplay: %s\n(svgplay --help shows the usage)\n", check_error.message.c_str());
    else
      std::fprintf(err, "%s\n", format_error(source, check_error).c_str());
  } else {
    bool images_read = true;
    for (const Call& call : image_calls) {
      images_read = player.check_image_file(call);
      if (!images_read) break;
    }
    image_calls.clear();
    player.set_image_calls(begin_images);
    if (images_read && zolhost::delivery_stop_signal() == 0) status = player.begin();
  }
  if (status < 0) {
    ScriptError error;
    const std::function<bool(Call&)> each = [&](Call& call) { return player.step(call); };
    if (!parse_script_file(script_file, source, each, &error)) {
      // The file changed since it was checked.
      std::fprintf(err, "%s\n", format_error(source, error).c_str());
      status = kExitScriptError;
    } else {
      status = player.stopped() ? player.exit_status() : player.end();
    }
  }
  if (player.interrupted()) status = player.exit_status();
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace svgplay
