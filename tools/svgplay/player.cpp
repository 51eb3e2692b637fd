// The player: sets up the host, loads the module, replays every call and
// reports its answer.
#include "player.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <stdexcept>

#include "host/status.h"
#include "host_control_blocks.h"
#include "host_disk_writes.h"
#include "host_files.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_transcoders.h"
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

}  // namespace

// For a font request whose typeface the registry does not know: the
// typefaces it does know. Empty for any other call.
std::string Player::typeface_advice(const Call& call) {
  if (call.spec->id != CallId::Font) return "";
  const Value& typeface = call.arg("typeface");
  if (!typeface.given || typeface.text.empty() || typeface.text[0] == '<') return "";
  const std::vector<std::string> known = known_typefaces(host_, print_options(host_).printer);
  for (const std::string& name : known)
    if (strcasecmp(name.c_str(), typeface.text.c_str()) == 0) return "";
  std::string advice = "; the registry knows no typeface '";
  advice += printable_text(typeface.text);
  advice += "': ";
  if (known.empty()) return advice + "it lists none (leave typeface out for the default font)";
  advice += "use one of";
  for (size_t k = 0; k < known.size(); ++k) {
    advice += k == 0 ? " '" : ", '";
    advice += printable_text(known[k]);
    advice += '\'';
  }
  return advice + " (or leave typeface out for the default font)";
}

int Player::run() {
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
  for (const auto& [number, value] : options_.options) apply_option(host_, number, value);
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
    std::fprintf(err_, "svgplay: the registry has no printer '%s' (no key %s)\n", printable_text(printer).c_str(),
                 printable_text(printer_key(printer)).c_str());
    return kExitScriptError;
  }
  print_options(host_).printer = printer;
  if (!options_.paper.empty()) {
    if (!known_paper(host_, printer, options_.paper)) {
      std::fprintf(err_, "svgplay: the printer %s lists no paper '%s' (its PRINTER SETUP\\PAPER SIZES)\n",
                   printable_text(printer).c_str(), printable_text(options_.paper).c_str());
      return kExitScriptError;
    }
    // The host names the paper without its size: the driver reads the size
    // from the registry's paper table ("CORE\PRINTING\PAPER SIZES").
    PrintOptions& print = print_options(host_);
    print.paper = options_.paper;
    print.paper_width = 0;
    print.paper_height = 0;
  }
  std::string output = options_.output.empty() ? default_output(host_, printer, script_.source) : options_.output;
  if (document_out_ != nullptr) {
    // -o -: the driver writes the document in a process folder of the
    // host's (reclaimed by a later run if this one is killed), under the
    // name it would have had, and it is copied out once closed.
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
  output_ = std::filesystem::absolute(output).lexically_normal().string();
  if (!read_image_files()) return kExitScriptError;
  // With -o the document is kept there also when the printer has a viewer:
  // the driver writes it to the output and svgplay runs the viewer on it.
  viewer_ = viewer_command(host_, printer);
  own_viewer_ = !viewer_.empty() && !options_.output.empty();
  if (own_viewer_) registry(host_).remove_value(printer_key(printer) + "\\ADVANCED", "Viewer");
  if (!destination_writable()) return kExitDriverFailure;
  // Without -o the driver hands its temporary file to the viewer: it ends
  // as the document's name does, so that the viewer takes it for SVG.
  if (!viewer_.empty() && !own_viewer_) set_temporary_suffix(host_, document_ending(output_));
  for (const std::string& warning : unread_registry_names(registry_, printer))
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

bool Player::step(const Call& call) {
  flush_host_lines();
  // A script read call by call (standard input or a file replayed in flat
  // memory) has its PNG file read as its call comes.
  if (call.spec->id == CallId::Image && call.arg("file").given && png_files_.count(&call) == 0 &&
      !read_image_file(call))
    return stop(kExitScriptError);
  registry_.clear_missing();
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
  } catch (const std::exception& error) {
    flush_host_lines();
    std::fprintf(err_, "%s: %s: the host stopped the replay: %s\n", where(call).c_str(), call.spec->name,
                 printable_text(error.what()).c_str());
    if (options_.after_host_stop) options_.after_host_stop(call, error.what());
    return stop(kExitDriverFailure);
  }
  // The call read alone goes now.
  if (script_.calls.empty() && call.spec->id == CallId::Image) png_files_.erase(&call);
  if (call.spec->id == CallId::Link || call.spec->id == CallId::Tooltip) ++hot_spot_calls_;
  flush_host_lines();
  const bool failure = answer.has_status && failed(answer.status);
  if (options_.trace && !failure) {
    std::fprintf(err_, "%s: %s -> %s\n", where(call).c_str(), call.spec->name,
                 answer.has_status ? hex(answer.status).c_str() : "done");
  }
  if (failure) {
    std::string meaning = status_text(answer.status);
    const std::string& missing = registry_.last_missing();
    if (answer.status == kRegistryNotFound && !missing.empty()) {
      meaning += " (the last one looked for: ";
      meaning += printable_text(missing);
      meaning += ')';
    }
    if (answer.status == kRegistryNotFound) meaning += typeface_advice(call);
    std::fprintf(err_, "%s: %s answered %s: %s\n", where(call).c_str(), call.spec->name, hex(answer.status).c_str(),
                 meaning.c_str());
    failed_any_ = true;
    if (!options_.keep_going) return stop(kExitDriverFailure);
  }
  if (call.spec->id == CallId::Open && answer.has_status && answer.status == kOk) {
    opened_ = true;
    closed_ = false;
    if (options_.after_open) options_.after_open(call);
  }
  if (call.spec->id == CallId::Close) {
    close_called_ = true;
    // A document with nothing drawn closes with a warning: it was discarded.
    if (answer.has_status && (answer.status == kOk || answer.status == kNothingDrawn)) {
      closed_ = true;
      if (options_.after_close) options_.after_close(call, output_);
    }
  }
  return true;
}

int Player::end() {
  flush_host_lines();
  warn_dropped_hot_spots();
  const int outcome = report_document();
  return failed_any_ ? kExitDriverFailure : outcome;
}

// Says what became of the document; the exit status of that outcome.
int Player::report_document() {
  if (!opened_) return kExitOk;  // no document to speak of
  if (!closed_) {
    if (!close_called_)
      std::fprintf(err_, "svgplay: the document was not written: the script does not close it (add 'close')\n");
    else
      std::fprintf(err_, "svgplay: the document was not written: closing it failed\n");
    return kExitDriverFailure;
  }
  const std::vector<CommandRun>& commands = commands_run(host_);
  if (!viewer_.empty() && !own_viewer_) {
    // The driver handed its temporary file to the viewer and removed it.
    if (commands.empty()) {
      std::fprintf(out_, "svgplay: nothing was drawn, so the document was discarded (the viewer was not run)\n");
      return kExitOk;
    }
    return report_viewer(commands.back(), " (not kept: -o keeps a copy)");
  }
  if (!opened_for_writing(host_, output_)) {
    if (document_out_ != nullptr)
      std::fprintf(out_, "svgplay: nothing was drawn, so the document was discarded (nothing written)\n");
    else
      std::fprintf(out_, "svgplay: nothing was drawn, so the document was discarded (%s not written)\n",
                   printable_text(output_).c_str());
    return kExitOk;
  }
  struct stat info{};
  if (::stat(output_.c_str(), &info) != 0) {
    std::fprintf(err_, "svgplay: the document was written to %s but is gone: %s\n", printable_text(output_).c_str(),
                 std::strerror(errno));
    return kExitDriverFailure;
  }
  if (document_out_ != nullptr) {
    if (!deliver_to_stdout(static_cast<long long>(info.st_size))) return kExitDriverFailure;
  } else if (S_ISREG(info.st_mode)) {
    std::fprintf(out_, "svgplay: wrote %s (%lld bytes)\n", printable_text(output_).c_str(),
                 static_cast<long long>(info.st_size));
    warn_misnamed_packing();
  } else {
    // A FIFO or a device was written as it stands: it has no size to show.
    std::fprintf(out_, "svgplay: wrote %s (%s)\n", printable_text(output_).c_str(),
                 S_ISFIFO(info.st_mode) ? "a FIFO" : S_ISCHR(info.st_mode) ? "a character device" : "not a regular file");
  }
  for (const DeliveredFile& file : delivered_files(host_)) {
    std::string path = file.path;
    if (document_out_ != nullptr && !moved_beside_.count(path)) continue;
    if (document_out_ != nullptr) path = moved_beside_[path];
    if (::stat(path.c_str(), &info) != 0) continue;
    std::fprintf(out_, "svgplay: wrote %s (%lld bytes, %s)\n", printable_text(path).c_str(),
                 static_cast<long long>(info.st_size), printable_text(file.content_type).c_str());
  }
  if (!own_viewer_) return kExitOk;
  int32_t result = 0;
  run_command_on_file(host_, viewer_, output_, &result);
  return report_viewer(commands_run(host_).back(), "");
}

// A document whose name says another packing than its bytes: one named
// *.svgz that is not a GZIP stream (viewers take such a name for
// compressed SVG and cannot read it), one named *.svg that is a GZIP or
// ZLIB stream (viewers read such a name as plain SVG text).
void Player::warn_misnamed_packing() {
  const bool svgz = document_ending(output_) == ".svgz";
  unsigned char head[2] = {0, 0};
  if (std::FILE* f = std::fopen(output_.c_str(), "rb")) {
    if (std::fread(head, 1, 2, f) != 2) head[0] = 0;
    std::fclose(f);
  }
  const bool gzip = head[0] == 0x1F && head[1] == 0x8B;
  if (svgz) {
    if (gzip) return;
    const std::string key = printer_key(print_options(host_).printer) + "\\ADVANCED";
    const bool zlib = head[0] == 0x78;
    std::fprintf(err_,
                 "svgplay: warning: %s is %s: set %s under %s (as examples/compressed.reg does)\n",
                 printable_text(output_).c_str(), zlib ? "a ZLIB stream, not GZIP" : "not compressed",
                 zlib ? "Compression Header = \"GZIP\""
                      : "Compression Enabled = \"ALWAYS\", Compression Method = \"DEFLATE\" and Compression Header = "
                        "\"GZIP\"",
                 printable_text(key).c_str());
    return;
  }
  const bool zlib = head[0] == 0x78 && (head[0] * 256 + head[1]) % 31 == 0;
  if (!gzip && !zlib) return;
  std::fprintf(err_, "svgplay: warning: %s is %s, though its name ends in .svg: name it .svgz%s\n",
               printable_text(output_).c_str(), gzip ? "compressed (GZIP)" : "compressed (ZLIB)",
               gzip ? "" : " and set Compression Header = \"GZIP\" (as examples/compressed.reg does)");
}

// Link and tooltip calls that the driver never read because the printer's
// Tooltips option is off: the document has none of their hot spots.
void Player::warn_dropped_hot_spots() {
  if (hot_spot_calls_ == 0 || !opened_) return;
  // As the driver reads the option: an integer, on when its low 16 bits are.
  const std::string key = printer_key(print_options(host_).printer) + "\\ADVANCED";
  const Registry::Value* tooltips = registry_.value(key, "Tooltips");
  int64_t on = 0;
  if (tooltips != nullptr && tooltips->type == kRegistryInteger && tooltips->bytes.size() >= 8)
    std::memcpy(&on, tooltips->bytes.data(), 8);
  if ((on & 0xFFFF) != 0) return;
  const std::string calls = hot_spot_calls_ == 1 ? "1 link or tooltip call was"
                                                 : std::to_string(hot_spot_calls_) + " link and tooltip calls were";
  std::fprintf(err_,
               "svgplay: warning: %s dropped: the printer's Tooltips option is off (set Tooltips = 1 under "
               "[%s], as examples/linked-bars.reg does)\n",
               calls.c_str(), printable_text(key).c_str());
}

// The folder the document goes to is there and can be written, checked
// before anything replays (found at the close, it would cost the whole
// replay); false, said, when it is not. Nothing is checked when the
// document goes to standard output or only to the printer's viewer.
bool Player::destination_writable() {
  if (document_out_ != nullptr || (!viewer_.empty() && !own_viewer_)) return true;
  const std::string problem = destination_problem(output_);
  if (problem.empty()) return true;
  std::string named = output_;
  if (options_.output.empty())
    named += std::string(" (the File of ") + printer_key(print_options(host_).printer) + "\\PRINTER SETUP\\OUTPUT)";
  std::fprintf(err_, "svgplay: cannot write the document to %s: %s\n", printable_text(named).c_str(),
               problem.c_str());
  return false;
}

Player::~Player() {
  if (spool_folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(spool_folder_, ignored);
}

bool Player::deliver_to_stdout(long long size) {
  std::FILE* in = std::fopen(output_.c_str(), "rb");
  bool copied = in != nullptr;
  char buffer[65536];
  size_t n = 0;
  while (copied && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    copied = std::fwrite(buffer, 1, n, document_out_) == n;
  if (in != nullptr) copied = copied && std::ferror(in) == 0;
  if (in != nullptr) std::fclose(in);
  copied = copied && std::fflush(document_out_) == 0;
  if (!copied) {
    std::fprintf(err_, "svgplay: cannot copy the document to standard output: %s\n", std::strerror(errno));
    return false;
  }
  std::fprintf(out_, "svgplay: wrote the document to standard output (%lld bytes)\n", size);
  // The document names the files beside it by their names alone: they go
  // to the working folder, where a document saved there finds them.
  for (const DeliveredFile& file : delivered_files(host_)) {
    const std::filesystem::path from(file.path);
    if (from.parent_path() != std::filesystem::path(output_).parent_path()) continue;
    const std::filesystem::path to = std::filesystem::current_path() / from.filename();
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error) {
      // Another file system: copied, then removed with the folder.
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
      if (error) {
        std::fprintf(err_, "svgplay: cannot move %s to %s: %s\n", printable_text(from.string()).c_str(),
                     printable_text(to.string()).c_str(), error.message().c_str());
        return false;
      }
    }
    moved_beside_[file.path] = to.string();
  }
  return true;
}

// A line of the host's with -o -: the document's file in the host's
// folder is standard output to the user, and that folder is the working
// folder, where the files written beside the document go.
std::string Player::as_user_sees(const std::string& line) const {
  if (document_out_ == nullptr || spool_folder_.empty()) return line;
  std::string shown = line;
  const auto replace_all = [&shown](const std::string& from, const std::string& to) {
    for (size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at + to.size()))
      shown.replace(at, from.size(), to);
  };
  std::error_code error;
  const std::string working = std::filesystem::current_path(error).string();
  // The host keeps its lines with outside text made printable: so are the
  // names looked for in them.
  const std::string output = printable_text(output_), spool = printable_text(spool_folder_);
  replace_all(std::string("the file ") + output, "standard output");
  replace_all(output, "standard output");
  replace_all(std::string("the folder ") + spool, std::string("the working folder ") + printable_text(working));
  replace_all(spool, printable_text(working));
  return shown;
}

int Player::report_viewer(const CommandRun& run, const char* note) {
  if (run.status != kOk) {
    std::fprintf(err_, "svgplay: the viewer could not be started: %s\n", printable_text(run.command).c_str());
    return kExitDriverFailure;
  }
  if (run.result != 0) {
    std::fprintf(err_, "svgplay: the viewer failed with exit status %d: %s\n", run.result,
                 printable_text(run.command).c_str());
    return kExitDriverFailure;
  }
  std::fprintf(out_, "svgplay: handed the document to the viewer%s: %s\n", note, printable_text(run.command).c_str());
  return kExitOk;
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
  return true;
}

void Player::write_host_lines() {
  const std::vector<std::string>& problems = file_problems_;
  for (size_t i = first_unseen(problems.size(), problems_noted_, problems_seen_); i < problems.size(); ++i)
    std::fprintf(err_, "host: %s\n", as_user_sees(problems[i]).c_str());
  problems_seen_ = problems_noted_;
  const std::vector<std::string>& log = host_.log();
  for (size_t i = first_unseen(log.size(), host_.log_added(), log_seen_); i < log.size(); ++i)
    std::fprintf(err_, "host: %s\n", as_user_sees(log[i]).c_str());
  log_seen_ = host_.log_added();
  const std::vector<HostMessage>& messages = host_.messages();
  for (size_t i = first_unseen(messages.size(), host_.messages_added(), messages_seen_); i < messages.size(); ++i)
    std::fprintf(err_, "%s\n", as_user_sees(messages[i].text).c_str());
  messages_seen_ = host_.messages_added();
  const std::vector<std::string>& trace = host_.trace();
  for (size_t i = first_unseen(trace.size(), host_.trace_added(), trace_seen_); i < trace.size() && options_.trace; ++i)
    std::fprintf(err_, "trace: %s\n", trace[i].c_str());
  trace_seen_ = host_.trace_added();
}

}  // namespace replay

int play(zolhost::Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err) {
  replay::Player player(host, script, options, out, err);
  const int status = player.run();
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
  int first_open = 0;
  ScriptError second_open;
  const std::function<bool(Call&)> check = [&](Call& call) {
    if (call.spec->id == CallId::Image && call.arg("file").given) image_calls.push_back(call);
    if (call.spec->id == CallId::Open) {
      if (first_open == 0)
        first_open = call.line;
      else if (second_open.line == 0)
        second_open = replay::second_document(call, first_open);
    }
    return true;
  };
  ScriptError check_error;
  bool checked = parse_script_file(script_file, source, check, &check_error);
  if (checked && second_open.line != 0) {
    checked = false;
    check_error = second_open;
  }
  int status = kExitScriptError;
  if (!checked) {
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
    if (images_read) status = player.begin();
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
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace svgplay
