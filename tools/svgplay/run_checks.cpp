// What svgplay checks before anything replays: one document a script, no
// page before its opening, a destination that can be written (an earlier
// file there one the user may write and no call script, and what an ended
// run left there settled), none of the run's inputs taken for its output;
// what the driver will make of the settings: whether the document will be
// compressed and what keeps it plain, whether it has control buttons,
// framing of its records or of the whole that leaves it no XML (the
// registry's values themselves: registry_checks.cpp).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/option_numbers.h"
#include "host/settings.h"
#include "host_delivery.h"
#include "host_disk_writes.h"
#include "host_options.h"
#include "host_registry.h"
#include "player.h"
#include "player_state.h"

namespace svgplay {

namespace replay {

std::string document_ending(const std::string& path) {
  const size_t n = path.size();
  return n >= 5 && strcasecmp(path.c_str() + n - 5, ".svgz") == 0 ? ".svgz" : ".svg";
}

namespace {

// What the driver can hold of an image file's path: the document's folder
// and the image's whole path, each up to 1024 bytes, the document's name
// up to 256.
constexpr size_t kDriverPathRoom = 1024;
constexpr size_t kDriverNameRoom = 256;

std::string shown(const std::string& text) { return zolhost::printable_text(text); }

// The words for a path that begin_disk_write would refuse, or "";
// *resolved: whether its final target is known.
std::string refusal(const std::string& path, std::string* target, struct stat* info, bool* resolved = nullptr) {
  std::string refused_link;
  const bool found = zolhost::final_disk_target(path, target, info, &refused_link);
  if (resolved != nullptr) *resolved = found;
  if (found) return "";
  const int error = errno;
  if (error == EACCES && !refused_link.empty()) return zolhost::disk_write_reason(error, path, refused_link);
  if (error == ELOOP || error == ENAMETOOLONG) return zolhost::disk_write_reason(error, path, refused_link);
  // A name that ends in '/' asks for a folder.
  if ((error == ENOTDIR || error == ENOENT) && !path.empty() && path.back() == '/')
    return zolhost::disk_write_reason(error, path, refused_link);
  *target = path;  // the folder's checks below name what is wrong on the way
  info->st_mode = 0;
  return "";
}

// What keeps the folder `folder` from taking a file written beside a name
// in it, or "".
std::string folder_problem(const std::string& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "the folder " + shown(folder) + " does not exist";
    if (errno == ENOTDIR) return zolhost::disk_write_reason(ENOTDIR, folder, "");  // a file on the way
    return "the folder " + shown(folder) + " cannot be reached: " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return shown(folder) + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + shown(folder) + " cannot be written: " + std::strerror(errno);
  return "";
}

// The refusal of an earlier call script at the destination (a file whose
// name, as given or as its link leads, ends in .play): a document would
// take its place, and a script is no earlier document. "" for another.
std::string script_problem(const std::string& path, const std::string& target, const struct stat& info) {
  if (info.st_mode == 0 || !S_ISREG(info.st_mode)) return "";
  const auto script = [](const std::string& name) {
    return name.size() > 5 && strcasecmp(name.c_str() + name.size() - 5, ".play") == 0;
  };
  if (!script(path) && !script(target)) return "";
  return "it is a call script (its name ends in .play), and svgplay replaces no script with a document (give -o a "
         "name that ends in .svg, or remove " + shown(target) + " first if you mean to)";
}

// What keeps an earlier file at `target` (`info` what stands there) from
// being replaced, or "": a file the user may not write is not replaced, as
// the shell's ">" does not replace it (root may write it, there as here).
// `other_way`: the way on besides making it writable.
std::string unwritable_earlier(const std::string& target, const struct stat& info, const std::string& other_way) {
  if (info.st_mode == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  const bool own = info.st_uid == ::geteuid();
  return std::string(own ? "it is read-only" : "it is another user's, and you may not write it") + " (mode " + mode +
         "): svgplay replaces no file you may not write, as the shell's > does not (" +
         (own ? "make it writable with chmod u+w " + shown(target) + ", or " + other_way : other_way) + ")";
}

}  // namespace

std::string image_files_problem(const std::string& output, int64_t images, const std::string& folder,
                                const std::string& other_way) {
  if (images <= 0) return "";
  const size_t slash = output.rfind('/');
  const std::string output_folder = slash == std::string::npos ? std::string() : output.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? output : output.substr(slash + 1);
  const std::string longest = output_folder + "/" + zolhost::driver_image_name(zolhost::leaf_of(output), images);
  if (leaf.size() > kDriverNameRoom)
    return "the document's name has " + std::to_string(leaf.size()) + " bytes; the driver names its image files " +
           "from a name of at most " + std::to_string(kDriverNameRoom);
  if (output_folder.size() > kDriverPathRoom || longest.size() > kDriverPathRoom)
    return "the path of its image file " + shown(longest) + " has " + std::to_string(longest.size()) +
           " bytes; the driver holds at most " + std::to_string(kDriverPathRoom);
  for (int64_t number = 1; number <= images; ++number) {
    const std::string path = folder + "/" + zolhost::driver_image_name(zolhost::leaf_of(output), number);
    std::string target;
    struct stat info{};
    const std::string refused = refusal(path, &target, &info);
    if (!refused.empty()) return "its image file " + shown(path) + ": " + refused;
    if (S_ISDIR(info.st_mode)) return "its image file " + shown(path) + " is a folder";
    if (info.st_mode != 0 && !S_ISREG(info.st_mode)) continue;  // written as it stands
    // An earlier image is replaced as the document is, held to its rule.
    const std::string earlier = unwritable_earlier(target, info, other_way);
    if (!earlier.empty()) return "its image file " + shown(path) + ": " + earlier;
    if (number == 1 || zolhost::folder_of(target) != folder) {
      const std::string problem = folder_problem(zolhost::folder_of(target));
      if (!problem.empty()) return "its image file " + shown(path) + ": " + problem;
    }
  }
  return "";
}

std::string lock_problem(const std::string& target) {
  for (const bool journal : {false, true}) {
    const std::string path = journal ? zolhost::journal_path(target) : zolhost::lock_file_path(target);
    const char* what = journal ? "journal" : "lock file";
    if (path.size() >= PATH_MAX)
      return std::string("the name of its ") + what + " " + shown(path) + " has " + std::to_string(path.size()) +
             " bytes, past the system's limit of " + std::to_string(PATH_MAX - 1);
    const std::string foreign = zolhost::foreign_lock_entry(path, journal);
    if (!foreign.empty())
      return std::string("its ") + what + " " + shown(path) + " is " + foreign + "; " +
             (journal ? "only a file of this user's is taken for a journal"
                      : "only an empty file of this user's is taken for a lock") +
             " (svgplay leaves it as it is: remove it, or write elsewhere)";
  }
  return "";
}

std::string destination_problem(const std::string& path, int64_t images, std::string* lock_target) {
  std::string target;
  struct stat info{};
  bool resolved = false;
  const std::string refused = refusal(path, &target, &info, &resolved);
  if (!refused.empty()) return refused;
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (const std::string script = script_problem(path, target, info); !script.empty()) return script;
  const std::string earlier = unwritable_earlier(target, info, "give -o another name");
  if (!earlier.empty()) return earlier;
  // A FIFO or a device is written as it stands, not beside.
  // Its images are placed under the lock beside it all the same.
  const bool beside = info.st_mode == 0 || S_ISREG(info.st_mode);
  std::string problem = beside ? folder_problem(zolhost::folder_of(target)) : "";
  if (problem.empty() && (beside || images > 0)) problem = lock_problem(target);
  if (!problem.empty()) return problem;
  problem = image_files_problem(path, images, zolhost::folder_of(path), "give -o another name");
  if (problem.empty() && resolved && (beside || images > 0)) *lock_target = target;
  return problem;
}

std::string what_stands(const std::string& path, int error) {
  if (error == ENOENT) return "nothing stands at that name (it was moved or removed meanwhile)";
  return zolhost::disk_write_reason(error, path, "");
}

std::string input_taken_for_output(const std::string& output, bool document, int64_t images, const std::string& folder,
                                   const std::vector<RunInput>& inputs) {
  std::vector<std::pair<dev_t, ino_t>> files;
  std::vector<const RunInput*> of;
  for (const RunInput& input : inputs) {
    struct stat read{};
    if (::stat(input.path.c_str(), &read) != 0) continue;
    files.emplace_back(read.st_dev, read.st_ino);
    of.push_back(&input);
  }
  if (files.empty()) return "";
  const auto input_at = [&](const std::string& path) -> const RunInput* {
    struct stat written{};
    if (::stat(path.c_str(), &written) != 0) return nullptr;
    for (size_t k = 0; k < files.size(); ++k)
      if (files[k] == std::make_pair(written.st_dev, written.st_ino)) return of[k];
    return nullptr;
  };
  const auto named = [](const RunInput& input) { return input.what + " " + shown(input.path) + " (the same file)"; };
  if (document)
    if (const RunInput* input = input_at(output)) return std::string("it is ") + named(*input);
  for (int64_t number = 1; number <= images; ++number) {
    const std::string path = folder + "/" + zolhost::driver_image_name(zolhost::leaf_of(output), number);
    if (const RunInput* input = input_at(path)) return std::string("its image file ") + shown(path) + " is " + named(*input);
  }
  return "";
}

namespace {

// The word of a setting's list a keyword picks as the driver picks it:
// the first word the keyword, in capitals, is a leading part of; the
// setting's unset word for an empty keyword (none set), its otherwise word
// for no word, or for a keyword past the 32 bytes of a row.
int keyword_row(std::string keyword, zolhost::Setting setting) {
  if (keyword.empty()) return zolhost::unset_word(setting);
  const char* const* words = zolhost::setting_row(setting).words;
  if (keyword.size() > 32) return zolhost::otherwise_word(setting);
  for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int k = 0; words[k] != nullptr; ++k)
    if (std::strncmp(words[k], keyword.c_str(), keyword.size()) == 0) return k;
  return zolhost::otherwise_word(setting);
}

}  // namespace

CompressionReading read_compression(Host& host, const std::string& printer) {
  CompressionReading reading;
  reading.key = printer_key(printer) + "\\ADVANCED";
  const Registry& settings = registry(host);
  const zolhost::SettingRow& enabled = zolhost::setting_row(zolhost::Setting::CompressionEnabled);
  const zolhost::SettingRow& method = zolhost::setting_row(zolhost::Setting::CompressionMethod);
  const zolhost::SettingRow& header = zolhost::setting_row(zolhost::Setting::CompressionHeader);
  bool on = true;
  switch (keyword_row(registry_text(settings, reading.key, enabled.name), zolhost::Setting::CompressionEnabled)) {
    case 0:
      reading.missing.push_back(std::string(enabled.name) + " = \"ALWAYS\"");
      on = false;
      break;
    case 1: {  // the host's compression option: on when unset
      int64_t option = 0;
      if (number_option_value(host, zolhost::kOptionCompression, &option) && option != 1) {
        reading.option_off = option;
        on = false;
      }
      break;
    }
    default: break;
  }
  if (keyword_row(registry_text(settings, reading.key, method.name), zolhost::Setting::CompressionMethod) == 0) {
    reading.missing.push_back(std::string(method.name) + " = \"DEFLATE\"");  // UNCOMPRESSED
    on = false;
  }
  reading.zlib =
      keyword_row(registry_text(settings, reading.key, header.name), zolhost::Setting::CompressionHeader) == 1;
  int64_t level = 6;
  (void)number_option_value(host, zolhost::kOptionDeflateLevel, &level);
  // The driver takes the option's low 32 bits.
  reading.level = static_cast<int32_t>(level);
  reading.asked = on;
  reading.compressed = on && reading.level >= 1;
  return reading;
}

bool document_compressed(Host& host, const std::string& printer) { return read_compression(host, printer).compressed; }

bool control_buttons_on(Host& host, const std::string& printer) {
  const std::string key = printer_key(printer) + "\\ADVANCED";
  const Registry& settings = registry(host);
  const Registry::Value* transparency = settings.value(key, "Transparency");
  if (transparency != nullptr && transparency->type == kRegistryInteger &&
      zolhost::flag_on(zolhost::integer_of(transparency->bytes)))
    return false;  // transparency turns the buttons off
  switch (keyword_row(registry_text(settings, key, "Control Buttons"), zolhost::Setting::ControlButtons)) {
    case 2: return true;  // ALWAYS
    case 1: {             // the host's option: on when unset or 1
      int64_t option = 0;
      return !number_option_value(host, zolhost::kOptionControlButtons, &option) || option == 1;
    }
    default: return false;
  }
}

std::string CompressionReading::level_problem() const {
  return "option 4483, the deflate level, is " + std::to_string(level) +
         ", and at a level below 1 the driver writes the document plain, whatever the Compression settings ask "
         "(give --option 4483=1 to 9, or leave it out for 6)";
}

ScriptError second_document(const Call& open, int first) {
  ScriptError error;
  error.line = open.line;
  error.column = open.column;
  error.message = "a second document: svgplay writes one document a run, and line ";
  error.message += std::to_string(first);
  error.message += " opens one already (put each document in a script of its own)";
  return error;
}

ScriptError call_after_close(const Call& call, int close) {
  ScriptError error;
  error.line = call.line;
  error.column = call.column;
  error.message = std::string("'") + call.spec->name + "' after the close on line " + std::to_string(close) +
                  ": svgplay writes one document a run, and it is closed there (put the call before the close)";
  return error;
}

std::vector<std::string> framing_warnings(Host& host, const std::string& printer, bool compressed) {
  std::vector<std::string> warnings;
  const Registry& settings = registry(host);
  const std::string advanced = printer_key(printer) + "\\ADVANCED";
  struct Framing {
    std::string key;
    size_t most;       // the longest text the driver reads there
    bool binary_too;   // it frames a compressed document's records as well
    bool edges;        // it holds the document's File Start and File End too
  };
  const Framing framings[] = {
      {advanced, 256, false, false},
      {protocol_key(settings, printer), 32, true, true},
  };
  // What the driver writes each value around: a record, or the whole
  // document (before its first byte, after its last).
  struct Frame {
    const char* name;
    const char* where;
    bool edge;
  };
  const Frame frames[] = {
      {"Buffer Start", "before every record of the document", false},
      {"Buffer End", "after every record of the document", false},
      {"File Start", "before the document", true},
      {"File End", "after the document", true},
  };
  // A document that begins with its XML declaration (DTD = 1) takes no
  // byte before it, white space included.
  const Registry::Value* dtd = settings.value(advanced, "DTD");
  const bool declared =
      dtd != nullptr && dtd->type == kRegistryInteger && zolhost::flag_on(zolhost::integer_of(dtd->bytes));
  for (const Framing& framing : framings) {
    if (framing.key.empty() || (compressed && !framing.binary_too)) continue;
    for (const Frame& frame : frames) {
      if (frame.edge && !framing.edges) continue;
      const Registry::Value* value = settings.value(framing.key, frame.name);
      if (value == nullptr || value->type != kRegistryText || value->bytes.size() > framing.most) continue;
      // XML white space between records keeps a plain document XML; any
      // byte breaks a compressed stream, or comes before a declaration.
      const bool any_byte = compressed || (declared && std::strcmp(frame.name, "File Start") == 0);
      const bool breaks = any_byte ? !value->bytes.empty()
                                   : value->bytes.find_first_not_of(" \t\r\n") != std::string::npos;
      if (!breaks) continue;
      warnings.push_back("[" + framing.key + "] " + frame.name + " = " + shown_value(value->type, value->bytes) +
                         ": the driver writes it " + frame.where + ", which is then " +
                         (compressed ? "no compressed stream a viewer reads"
                                     : "not XML, and no browser or SVG viewer reads it") +
                         " (leave it out, unless the output goes to a device that takes such framing)");
    }
  }
  return warnings;
}

ScriptError page_before_open(const Call& page) {
  ScriptError error;
  error.line = page.line;
  error.column = page.column;
  error.message = "'page' before the document is open: no page begins, and its name and description would go "
                  "nowhere (put 'open' before it)";
  return error;
}

// The places the close will need can take the document and its images,
// checked before anything replays (found at the close, a problem would
// cost the whole replay); false, said, when they cannot. With -o -, or for
// the viewer's copy in svgplay's folder, only the images' places.
bool Player::destination_writable() {
  if (document_out_ != nullptr || viewer_spool_) {
    std::error_code ignored;
    const std::string folder =
        viewer_spool_ ? folder_of(output_) : std::filesystem::current_path(ignored).lexically_normal().string();
    // With -o - the images go to the working folder; a file's beside it.
    std::string problem = image_files_problem(output_, image_calls_, folder, "give -o a file name, beside which they go");
    if (document_out_ != nullptr) lock_target_ = folder + "/" + std::filesystem::path(output_).filename().string();
    if (problem.empty() && document_out_ != nullptr && image_calls_ > 0) problem = lock_problem(lock_target_);
    if (problem.empty()) return true;
    std::fprintf(err_, "svgplay: cannot write the images of the document to %s %s: %s\n",
                 viewer_spool_ ? "the folder" : "the working folder", printable_text(folder).c_str(), problem.c_str());
    return false;
  }
  const std::string problem = destination_problem(given_output_, image_calls_, &lock_target_);
  if (problem.empty()) return true;
  std::string named = printable_text(given_output_);
  if (options_.output.empty())
    named += std::string(" (the File of ") + printable_text(printer_key(print_options(host_).printer)) +
             "\\PRINTER SETUP\\OUTPUT)";
  std::fprintf(err_, "svgplay: cannot write the document to %s: %s\n", named.c_str(), problem.c_str());
  return false;
}

bool Player::inputs_kept_apart() {
  // The driver's temporary file, or svgplay's own folder for the viewer.
  if (viewer_spool_) return true;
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

}  // namespace replay

}  // namespace svgplay
