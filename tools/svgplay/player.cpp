// The player: sets up the host, loads the module, replays every call and
// reports its answer.
#include "player.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "host/settings.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_set_delivery.h"
#include "host_transcoders.h"
#include "player_state.h"
#include "png_file.h"
#include "registry_text.h"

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

// An option the driver never reads is set for nothing: said, with the
// options it reads.
void Player::warn_unread_option(int32_t option) {
  const std::vector<HostOptionUse>& read = driver_options();
  if (std::any_of(read.begin(), read.end(), [&](const HostOptionUse& use) { return use.option == option; })) return;
  std::string known;
  for (const HostOptionUse& use : read) {
    known += known.empty() ? "" : ", ";
    known += std::to_string(use.option) + " (" + use.use + ")";
  }
  std::fprintf(err_, "svgplay: warning: --option %d: the driver reads no option %d (it reads %s)\n", option, option,
               known.c_str());
}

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

namespace {

// The key of the registry whose value `name` is the text `text`, searched
// below `path`; "" for none.
std::string key_naming(const Registry& registry, const std::string& path, const char* name, const std::string& text) {
  const Registry::Key* top = registry.find(path);
  std::vector<const Registry::Key*> pending;
  if (top != nullptr) pending.push_back(top);
  while (!pending.empty()) {
    const Registry::Key* key = pending.back();
    pending.pop_back();
    for (const Registry::Value& value : key->values)
      if (value.type == kRegistryText && value.bytes == text && strcasecmp(value.name.c_str(), name) == 0)
        return Registry::path_of(key);
    for (const auto& sub : key->keys) pending.push_back(sub.get());
  }
  return "";
}

}  // namespace

// For a failure of the font engine after the call opened a face file: the
// file, the registry key that named it, and what to look at.
std::string Player::face_file_advice(const std::string& file) {
  constexpr char kFaces[] = "CORE\\PRINTING\\FREETYPE\\FONTS";
  std::string named = key_naming(registry_, kFaces, "File", file);
  std::string by = " (its File)";
  if (named.empty()) {
    named = key_naming(registry_, kFaces, "Name", std::filesystem::path(file).filename().string());
    by = " (its Name, in the font folder)";
  }
  std::string advice = "; the face file ";
  advice += printable_text(file);
  if (!named.empty()) {
    advice += ", named by [";
    advice += printable_text(named);
    advice += ']';
    advice += by;
  }
  struct stat info{};
  const bool regular = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  advice += regular && info.st_size == 0 ? ", is empty"
            : regular                    ? ", is not a face the font engine reads"
                                         : ", is not a regular file";
  return advice + " (point the key at a TrueType, OpenType or Type 1 face file)";
}

// For a failure of the font engine: when the engine refused the size of
// a face it had opened (its FT_Set_Char_Size failed since the message
// count `messages_before`), the size named as too large, not the face
// file; else "".
std::string Player::size_advice(const Call& call, int64_t messages_before) {
  const std::vector<HostMessage>& messages = host_.messages();
  bool refused = false;
  for (size_t i = first_unseen(messages.size(), host_.messages_added(), messages_before); i < messages.size(); ++i)
    refused = refused || messages[i].text.find("FT_Set_Char_Size") != std::string::npos;
  if (!refused) return "";
  std::string asked = "the font size asked for";
  if (call.spec->id == CallId::Font && call.arg("size").given)
    asked = "size=" + std::to_string(call.arg("size").number) + (call.arg("dots").number != 0 ? " (device dots)" : "");
  return "; " + asked + " is a size too large for the font engine, which sets a face at most 65535 pixels high "
         "(ask for a smaller size; the face file is not at fault)";
}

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
  // Without -o the driver would hand the viewer its temporary file, which
  // finds no image files beside it: a document with images is written in
  // a process folder of the host's instead, and handed to the viewer there.
  viewer_spool_ = document_out_ == nullptr && options_.output.empty() && !viewer_.empty() && image_calls_ > 0;
  if (document_out_ != nullptr || viewer_spool_) {
    // -o - (or a viewer's document with images): the driver writes the
    // document in a process folder of the host's (reclaimed by a later run
    // if this one is killed), under the name it would have had; it is
    // copied out (or handed to the viewer there) once closed.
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
  own_viewer_ = !viewer_.empty() && (!options_.output.empty() || viewer_spool_);
  if (own_viewer_) registry(host_).remove_value(printer_key(printer) + "\\ADVANCED", "Viewer");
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
  // Without -o the driver hands its temporary file to the viewer: it ends
  // as the document's name does, so that the viewer takes it for SVG.
  if (!viewer_.empty() && !own_viewer_) {
    set_temporary_suffix(host_, document_ending(output_));
    watch_commands(host_, [this](const CommandRun& run, const std::vector<std::string>& words) {
      keep_failed_view(run, words);
    });
  }
  const RegistryFindings findings = check_registry(registry_, printer);
  for (const std::string& warning : findings.warnings)
    std::fprintf(err_, "svgplay: warning: %s\n", printable_text(warning).c_str());
  // A value the driver cannot hold, or would write into the document as
  // it stands: nothing replays.
  for (const std::string& refusal : findings.refusals)
    std::fprintf(err_, "svgplay: %s\n", printable_text(refusal).c_str());
  if (!findings.refusals.empty()) return kExitScriptError;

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
  const size_t runs_before = commands_.size();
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
  if (options_.trace && !failure) {
    std::fprintf(err_, "%s: %s -> %s\n", where(call).c_str(), call.spec->name,
                 answer.has_status ? hex(answer.status).c_str() : "done");
  }
  // A close that fails because the viewer the driver ran could not be
  // started is said as a viewer's failure, with where its document is kept.
  if (failure && call.spec->id == CallId::Close && !viewer_.empty() && !own_viewer_ && commands_.size() > runs_before &&
      commands_.back().status != kOk) {
    close_called_ = true;
    failed_any_ = true;
    report_viewer(commands_.back(), "");
    return stop(kExitDriverFailure);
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
    const std::string too_large = answer.status == kFontEngine ? size_advice(call, messages_before) : "";
    if (!too_large.empty())
      meaning += too_large;
    else if (answer.status == kFontEngine && opened_for_reading_count(host_) != reads_before)
      meaning += face_file_advice(last_opened_for_reading(host_));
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
  if (failed_any_) return kExitDriverFailure;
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
  if (!viewer_.empty() && !own_viewer_) {
    // The driver handed its temporary file to the viewer and removed it.
    if (commands_.empty()) {
      std::fprintf(out_, "svgplay: nothing was drawn, so the document was discarded (the viewer was not run)\n");
      return kExitOk;
    }
    return report_viewer(commands_.back(), " (not kept: -o keeps a copy)");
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
    std::fprintf(err_, "svgplay: the document was written to %s but is not there now: %s\n",
                 printable_text(output_).c_str(), what_stands(output_, errno).c_str());
    return kExitDriverFailure;
  }
  if (document_out_ != nullptr) {
    const bool delivered = deliver_to_stdout(static_cast<long long>(info.st_size));
    flush_host_lines();
    if (!delivered) return kExitDriverFailure;
  } else if (viewer_spool_) {
    // Written for the viewer alone: it goes with the folder it is in.
  } else if (S_ISREG(info.st_mode)) {
    say_written_notes();
    std::fprintf(out_, "svgplay: wrote %s (%lld bytes)\n", printable_text(output_).c_str(),
                 static_cast<long long>(info.st_size));
    warn_misnamed_packing();
  } else {
    // A FIFO or a device was written as it stands: it has no size to show.
    say_written_notes();
    std::fprintf(out_, "svgplay: wrote %s (%s)\n", printable_text(output_).c_str(),
                 S_ISFIFO(info.st_mode) ? "a FIFO" : S_ISCHR(info.st_mode) ? "a character device" : "not a regular file");
  }
  written_ = !viewer_spool_;
  // A viewer's own copy and its images go with their folder, unsaid.
  if (!viewer_spool_) {
    for (const DeliveredFile& file : delivered()) {
      std::string path = file.path;
      if (document_out_ != nullptr && !moved_beside_.count(path)) continue;
      if (document_out_ != nullptr) path = moved_beside_[path];
      if (::stat(path.c_str(), &info) != 0) continue;
      std::fprintf(out_, "svgplay: wrote %s (%lld bytes, %s)\n", printable_text(path).c_str(),
                   static_cast<long long>(info.st_size), printable_text(file.content_type).c_str());
    }
  }
  if (!own_viewer_) return kExitOk;
  int32_t result = 0;
  run_command_on_file(host_, viewer_, output_, &result);
  // The viewer's document goes with svgplay's folder: when the viewer
  // failed, it is kept in the working folder with its image files.
  const CommandRun run = commands_.back();  // a copy: keeping the document may note more
  if (viewer_spool_ && (run.status != kOk || run.result != 0)) {
    keep_in_working_folder(output_, std::filesystem::path(output_).filename().string(), files_beside_output());
    flush_host_lines();
  }
  return report_viewer(run, viewer_spool_ ? " (not kept: -o keeps a copy)" : "");
}

// The driver's notes of what it wrote, held back until the document and
// its images are in place: a run that fails says none of them.
void Player::say_written_notes() {
  for (const std::string& note : held_notes_) std::fprintf(err_, "%s\n", as_user_sees(note).c_str());
  held_notes_.clear();
}

namespace {

// The ending of a file's name from its last dot ("" for a name without
// one, or one that begins with its only dot).
std::string name_ending(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// What an ending says a file is, for the endings of other formats than SVG
// that a document may be given by mistake; null for any other.
const char* other_format(const std::string& ending) {
  static const char* const kFormats[][2] = {
      {".png", "a PNG image"},    {".jpg", "a JPEG image"},        {".jpeg", "a JPEG image"},
      {".gif", "a GIF image"},    {".bmp", "a BMP image"},         {".tif", "a TIFF image"},
      {".tiff", "a TIFF image"},  {".webp", "a WebP image"},       {".ico", "an icon"},
      {".pdf", "a PDF document"}, {".ps", "a PostScript document"}, {".eps", "an EPS file"},
      {".html", "an HTML page"},  {".htm", "an HTML page"},        {".emf", "an EMF file"},
      {".wmf", "a WMF file"},
  };
  for (const auto& format : kFormats)
    if (ending == format[0]) return format[1];
  return nullptr;
}

}  // namespace

// A document whose name says another format or packing than its bytes:
// one named *.svgz that is not a GZIP stream (viewers take such a name for
// compressed SVG and cannot read it), a compressed one whose name does not
// say so (viewers read a name ending in .svg as plain SVG text), a plain
// one named as another format (.png, .pdf: no viewer opens it as SVG). A
// name that says the packing it has (.gz for GZIP, .zz or .zlib for ZLIB)
// is as good as its bytes.
void Player::warn_misnamed_packing() {
  const std::string written = name_ending(output_);
  const std::string ending = lower_case(written);
  unsigned char head[2] = {0, 0};
  if (std::FILE* f = std::fopen(output_.c_str(), "rb")) {
    if (std::fread(head, 1, 2, f) != 2) head[0] = 0;
    std::fclose(f);
  }
  const bool gzip = head[0] == 0x1F && head[1] == 0x8B;
  if (ending == ".svgz") {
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
  const std::string ends = written.empty() ? std::string("has no ending") : "ends in " + written;
  if (!gzip && !zlib) {
    if (const char* format = other_format(ending))
      std::fprintf(err_, "svgplay: warning: %s is an SVG document, though its name %s (%s): name it .svg\n",
                   printable_text(output_).c_str(), printable_text(ends).c_str(), format);
    return;
  }
  if ((gzip && ending == ".gz") || (zlib && (ending == ".zz" || ending == ".zlib"))) return;
  std::fprintf(err_, "svgplay: warning: %s is %s, though its name %s: name it .svgz%s\n",
               printable_text(output_).c_str(), gzip ? "compressed (GZIP)" : "compressed (ZLIB)",
               printable_text(ends).c_str(),
               gzip ? "" : " and set Compression Header = \"GZIP\" (as examples/compressed.reg does)");
}

// Link and tooltip calls whose areas the document does not have: all of
// them when the printer's Tooltips option is off (the driver reads none),
// else those whose page= begins with the name of no page of the document.
void Player::warn_dropped_hot_spots() {
  if (hot_spot_calls_ == 0 || !opened_) return;
  // As the driver reads the option: an integer, by the one rule of a flag.
  const std::string key = printer_key(print_options(host_).printer) + "\\ADVANCED";
  const Registry::Value* tooltips = registry_.value(key, "Tooltips");
  const int64_t on = tooltips != nullptr && tooltips->type == kRegistryInteger ? integer_of(tooltips->bytes) : 0;
  if (!zolhost::flag_on(on)) {
    const std::string calls = hot_spot_calls_ == 1 ? "1 link or tooltip call was"
                                                   : std::to_string(hot_spot_calls_) + " link and tooltip calls were";
    // What stands there, when something does: "1" in quotes is a text.
    std::string stands;
    if (tooltips != nullptr) {
      stands = std::string("Tooltips = ") + shown_value(tooltips->type, tooltips->bytes) + " stands there";
      if (tooltips->type != kRegistryInteger) stands += std::string(", ") + value_kind_name(tooltips->type);
      stands += ": ";
    }
    std::fprintf(err_,
                 "svgplay: warning: %s dropped: the printer's Tooltips option is off (%sset Tooltips = 1%s under "
                 "[%s], as examples/linked-bars.reg does)\n",
                 calls.c_str(), printable_text(stands).c_str(),
                 tooltips != nullptr && tooltips->type != kRegistryInteger ? ", an integer," : "",
                 printable_text(key).c_str());
    return;
  }
  // The areas of the host's link areas that some page takes: those whose
  // page name begins with the page's.
  const std::vector<LinkArea>& areas = link_areas(host_);
  std::vector<bool> taken(areas.size());
  std::vector<uint32_t> places;
  // A document drawn without a page call has one page, without a name.
  if (page_names_.empty()) page_names_.push_back("PLOTR");
  for (const std::string& page : page_names_) {
    link_areas_of_picture(host_, page, &places);
    for (uint32_t place : places) taken[place] = true;
  }
  std::vector<std::string> missed;  // their page names, once each
  int64_t dropped = 0;
  for (size_t k = 0; k < areas.size(); ++k) {
    if (taken[k]) continue;
    ++dropped;
    std::string page(areas[k].page, sizeof areas[k].page);
    page.erase(page.find_last_not_of(' ') + 1);
    if (std::find(missed.begin(), missed.end(), page) == missed.end()) missed.push_back(page);
  }
  if (dropped == 0) return;
  const auto listed = [](const std::vector<std::string>& names, const char* before) {
    std::string text;
    for (size_t k = 0; k < names.size() && k < 5; ++k) {
      text += k == 0 ? "" : ", ";
      text += before + names[k];
    }
    if (names.size() > 5) text += ", ...";
    return text;
  };
  std::vector<std::string> pages;
  for (const std::string& page : page_names_) pages.push_back("'" + page + "'");
  std::fprintf(err_,
               "svgplay: warning: %s dropped: %s %s no page of the document (its pages: %s; an area goes to each page "
               "whose name, cut to 8 bytes at a whole character, its page= begins with; a page without "
               "name= is 'PLOTR')\n",
               dropped == 1 ? "1 link or tooltip call was" : (std::to_string(dropped) + " link and tooltip calls were").c_str(),
               printable_text(listed(missed, "page=")).c_str(), missed.size() == 1 ? "matches" : "match",
               printable_text(listed(pages, "")).c_str());
}

// The places the close will need can take the document and its images,
// checked before anything replays (found at the close, a problem would
// cost the whole replay); false, said, when they cannot. Nothing is checked
// when the document goes only to the printer's viewer as the driver's
// temporary file; with -o -, or for a viewer's own copy, the images' places.
bool Player::destination_writable() {
  if (!viewer_.empty() && !own_viewer_) return true;
  if (document_out_ != nullptr || viewer_spool_) {
    std::error_code ignored;
    const std::string folder =
        viewer_spool_ ? folder_of(output_) : std::filesystem::current_path(ignored).lexically_normal().string();
    std::string problem = image_files_problem(output_, image_calls_, folder);
    if (document_out_ != nullptr) lock_target_ = folder + "/" + std::filesystem::path(output_).filename().string();
    if (problem.empty() && document_out_ != nullptr && image_calls_ > 0) problem = lock_problem(lock_target_);
    if (problem.empty()) return true;
    std::fprintf(err_, "svgplay: cannot write the images of the document to %s %s: %s\n",
                 viewer_spool_ ? "the folder" : "the working folder", printable_text(folder).c_str(), problem.c_str());
    return false;
  }
  const std::string problem = destination_problem(output_, image_calls_, &lock_target_);
  if (problem.empty()) return true;
  std::string named = printable_text(output_);
  if (options_.output.empty())
    named += std::string(" (the File of ") + printable_text(printer_key(print_options(host_).printer)) +
             "\\PRINTER SETUP\\OUTPUT)";
  std::fprintf(err_, "svgplay: cannot write the document to %s: %s\n", named.c_str(), problem.c_str());
  return false;
}

bool Player::inputs_kept_apart() {
  // The driver's temporary file, or svgplay's own folder for the viewer.
  if (viewer_spool_ || (!viewer_.empty() && !own_viewer_)) return true;
  std::vector<RunInput> inputs;
  if (script_.source != "<stdin>") inputs.push_back({"the script", script_.source});
  for (const std::string& file : options_.registries) inputs.push_back({"the registry file", file});
  for (const std::string& file : png_paths_) inputs.push_back({"the PNG file", file});
  std::error_code ignored;
  const std::string folder =
      document_out_ != nullptr ? std::filesystem::current_path(ignored).lexically_normal().string() : folder_of(output_);
  const std::string taken = input_taken_for_output(output_, document_out_ == nullptr, image_calls_, folder, inputs);
  if (taken.empty()) return true;
  // The advice names what named the output: -o, the registry's File, or
  // the script's own name.
  std::string advice = "give -o another name";
  if (options_.output.empty()) {
    const std::string key = printer_key(print_options(host_).printer) + "\\PRINTER SETUP\\OUTPUT";
    advice = registry_text(registry(host_), key, "File").empty()
                 ? "the document is named after the script: rename that file or the script"
                 : "give the File of [" + printable_text(key) + "] another name";
  }
  std::fprintf(err_,
               "svgplay: cannot write the document to %s: %s; svgplay never writes over its own inputs, and nothing "
               "was written (%s)\n",
               document_out_ != nullptr ? "standard output" : printable_text(output_).c_str(), taken.c_str(),
               advice.c_str());
  return false;
}

void Player::note_problems(const std::vector<DeliveryNote>& notes) {
  for (const DeliveryNote& n : notes) note_file_problem(host_, n.path, n.what, n.reason);
}

bool Player::settle_destination() {
  // With -o - only the images take their places in the working folder.
  if (lock_target_.empty() || (document_out_ != nullptr && image_calls_ == 0)) return true;
  std::vector<DeliveryNote> notes;
  const bool settled = recover_destination(lock_target_, &notes);
  note_problems(notes);
  flush_host_lines();
  if (settled || interrupted()) return settled;
  std::fprintf(err_, "svgplay: cannot write the document to %s: its destination cannot be held (said above)\n",
               printable_text(output_).c_str());
  return false;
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

// Copies the whole file `from` to the descriptor `to`. False with errno set.
bool copy_into(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
      ok = false;
      break;
    }
    // Where the system cannot copy between them: through a buffer.
    char buffer[65536];
    ssize_t got;
    while (ok && ((got = ::read(in, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
      if (got > 0) ok = write_all(to, buffer, static_cast<size_t>(got));
    ok = ok && got == 0;
    break;
  }
  const int error = errno;
  ::close(in);
  errno = error;
  return ok;
}

// Copies the file `source` into a new write of `to` (begin_disk_write,
// beside its name), sealed in *w: "", or why not, with nothing left.
std::string copy_to(const std::string& source, const std::string& to, DiskWrite* w) {
  if (!begin_disk_write(to, true, w)) return disk_write_reason(errno, to, w->refused_link);
  if (!copy_into(source, w->fd) || !seal_disk_write(w)) {
    const std::string reason = std::strerror(errno);
    abandon_disk_write(w);
    return reason;
  }
  return "";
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
    std::fprintf(err_, "svgplay: stopped by %s%s\n", signal_name(signal),
                 written_  ? " after the files above were written"
                 : closed_ ? ""
                           : ": the document was not written");
  }
  stop(128 + signal);
  return true;
}

Player::~Player() {
  // The host may outlive the player: it no longer calls it.
  set_lock_wait_notice(nullptr);
  set_settle_notice(nullptr);
  if (!viewer_.empty() && !own_viewer_) watch_commands(host_, nullptr);
  if (spool_folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(spool_folder_, ignored);
  release_process_folder(spool_folder_);
}

bool Player::deliver_to_stdout(long long size) {
  // The document names the files beside it by their names alone: they go
  // to the working folder, where a document saved there finds them. Each
  // is written beside its name there first and held; once the document is
  // on standard output they take their places as one set, under the lock
  // of the document's name in that folder, as a file destination's do.
  std::vector<DiskWrite> held;
  std::vector<std::pair<std::string, std::string>> moved;  // the file written beside the document: where it goes
  const auto give_up = [&held] {
    for (DiskWrite& w : held) abandon_disk_write(&w);
  };
  for (const std::string& source : files_beside_output()) {
    const std::string to =
        (std::filesystem::path(lock_target_).parent_path() / std::filesystem::path(source).filename()).string();
    DiskWrite w;
    const std::string problem = copy_to(source, to, &w);
    if (!problem.empty()) {
      note_file_problem(host_, to, "write", problem);
      give_up();
      return false;
    }
    moved.emplace_back(source, to);
    if (w.kind == DiskWrite::kBeside) held.push_back(w);
  }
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
    give_up();
    return false;
  }
  std::vector<DeliveryNote> notes;
  const int placed = held.empty() ? 0 : deliver_set(lock_target_, &held, nullptr, &notes);
  note_problems(notes);
  if (placed > 0) note_file_problem(host_, lock_target_, "write", placed);
  flush_host_lines();
  if (placed != 0) {
    std::fprintf(out_, "svgplay: wrote the document to standard output (%lld bytes)\n", size);
    std::fprintf(err_, "svgplay: its image files were not written to the working folder (said above)\n");
    return false;
  }
  say_written_notes();
  std::fprintf(out_, "svgplay: wrote the document to standard output (%lld bytes)\n", size);
  for (const auto& [from, to] : moved) moved_beside_[from] = to;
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
  if (run.status != kOk || run.result != 0) {
    if (run.status != kOk)
      std::fprintf(err_, "svgplay: the viewer could not be started: %s\n", printable_text(run.command).c_str());
    else
      std::fprintf(err_, "svgplay: the viewer failed with exit status %d: %s\n", run.result,
                   printable_text(run.command).c_str());
    if (!kept_.empty()) {
      struct stat info{};
      const long long size = ::stat(kept_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
      std::fprintf(out_, "svgplay: kept the document as %s (%lld bytes)\n", printable_text(kept_).c_str(), size);
    } else if (!keep_problem_.empty()) {
      std::fprintf(err_, "svgplay: the document was not kept: %s\n", keep_problem_.c_str());
    }
    return kExitDriverFailure;
  }
  std::fprintf(out_, "svgplay: handed the document to the viewer%s: %s\n", note, printable_text(run.command).c_str());
  return kExitOk;
}

// The driver hands the viewer its temporary file and removes it after the
// viewer's run: a run that failed would lose the document. It is copied,
// while it is still there, into the working folder under the script's name
// (its ending the document's), and `report_viewer` says where.
void Player::keep_failed_view(const CommandRun& run, const std::vector<std::string>& words) {
  if (run.status == kOk && run.result == 0) return;
  const std::string folder = temporary_directory(host_) + "/";
  std::string file;
  for (const std::string& word : words) {
    struct stat info{};
    if (word.compare(0, folder.size(), folder) == 0 && ::stat(word.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      file = word;
      break;
    }
  }
  if (file.empty()) {
    keep_problem_ = "the viewer command names no file of it (put %s where the file's name goes)";
    return;
  }
  std::filesystem::path name = script_.source == "<stdin>" || script_.source == "-"
                                   ? std::filesystem::path("svgplay")
                                   : std::filesystem::path(script_.source).filename();
  name.replace_extension(document_ending(output_));
  keep_in_working_folder(file, name.string(), {});
}

// Copies the document `from` (and the files `beside` it) into the working
// folder, the document under `name` and each other file under its own
// name, written and placed as one set as any document is (the protected-
// links rule, the destination's lock, the earlier files put back when one
// cannot take its place); `kept_` says where, else `keep_problem_` why not.
void Player::keep_in_working_folder(const std::string& from, const std::string& name,
                                    const std::vector<std::string>& beside) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) {
    keep_problem_ = std::string("the working folder cannot be read: ") + error.message();
    return;
  }
  std::vector<DiskWrite> files;
  DiskWrite document;
  const auto give_up = [&] {
    for (DiskWrite& w : files) abandon_disk_write(&w);
    abandon_disk_write(&document);
  };
  // Each file is written beside its name there first; the document last.
  for (size_t k = 0; k <= beside.size(); ++k) {
    const bool is_document = k == beside.size();
    const std::string source = is_document ? from : beside[k];
    const std::string to = (folder / (is_document ? std::filesystem::path(name)
                                                  : std::filesystem::path(source).filename())).string();
    DiskWrite w;
    const std::string problem = copy_to(source, to, &w);
    if (!problem.empty()) {
      keep_problem_ = std::string("cannot copy it to ") + printable_text(to) + ": " + problem;
      give_up();
      return;
    }
    if (is_document)
      document = w;
    else if (w.kind == DiskWrite::kBeside)
      files.push_back(w);
  }
  std::vector<DeliveryNote> notes;
  const std::string to = (folder / name).string();
  const int placed = document.kind == DiskWrite::kBeside ? deliver_set(document.target, &files, &document, &notes)
                                                         : deliver_set(to, &files, nullptr, &notes);
  note_problems(notes);
  if (placed != 0) {
    keep_problem_ = std::string("cannot place it at ") + printable_text(to) + ": " +
                    (placed > 0 ? std::strerror(placed) : "said above");
    return;
  }
  kept_ = to;
}

// Notes the name the driver compares link areas with for the page that
// begins (host/link_areas.h): its key, "PLOTR" for a page without a name.
void Player::note_page(const Call& call) {
  const Value& name = call.arg("name");
  const std::string key = name.given ? name.text.substr(0, page_key_length(name.text.data(), name.text.size()))
                                     : std::string(kUnnamedPageKey);
  if (page_keys_.insert(key).second) page_names_.push_back(key);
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
  const std::vector<std::string>& log = host_.log();
  for (size_t i = first_unseen(log.size(), host_.log_added(), log_seen_); i < log.size(); ++i)
    std::fprintf(err_, "host: %s\n", as_user_sees(log[i]).c_str());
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
  ScriptError second_open, after_close;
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
    if (call.spec->id == CallId::Open && first_open == 0) first_open = call.line;
    if (call.spec->id == CallId::Close && close_line == 0) close_line = call.line;
    return true;
  };
  ScriptError check_error;
  ScriptError not_utf8;
  bool checked = parse_script_file(script_file, source, check, &check_error, &not_utf8);
  if (checked && (second_open.line != 0 || after_close.line != 0)) {
    checked = false;
    check_error = second_open.line != 0 ? second_open : after_close;
  }
  // Text in another encoding than the one the script is read in goes to
  // the document as other characters: said once, with where.
  if (checked && not_utf8.line != 0 &&
      (options.encoding.empty() || zolhost::encoding_by_name(options.encoding) == zolhost::kEncodingUtf8)) {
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
