// What the replay says besides the driver's answers: a warning of an
// option the driver never reads, the advice a failure's report adds (the
// typefaces the registry knows, the face file at fault, a size too large),
// what became of the document at the end, and the warnings of what the
// document lacks or is misnamed for (link and tooltip calls dropped, a
// packing its name does not say).
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "host/settings.h"
#include "host/status.h"
#include "host_delivery.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "player_state.h"

namespace svgplay::replay {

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
  const std::string printer = print_options(host_).printer;
  if (!typeface.given || typeface_known(registry_, printer, typeface.text)) return "";
  std::string advice = "; the registry knows no typeface '";
  advice += printable_text(typeface.text);
  advice += "': ";
  const std::string choices = typeface_choices(registry_, printer);
  if (choices.empty()) return advice + "it lists none (leave typeface out for the default font)";
  return advice + choices + " (or leave typeface out for the default font; a face of the font engine, '<ttf> NAME', "
                            "is found by its NAME alone too)";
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
  if (!opened_for_writing(host_, output_)) {
    if (viewer_spool_)
      std::fprintf(out_, "svgplay: nothing was drawn, so the document was discarded (the viewer was not run)\n");
    else if (document_out_ != nullptr)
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
  if (viewer_.empty()) return kExitOk;
  int32_t result = 0;
  run_command_on_file(host_, viewer_, output_, &result);
  // The viewer's document goes with svgplay's folder: when the viewer
  // failed, it is kept in the working folder with its image files.
  const CommandRun run = commands_.back();  // a copy: keeping the document may note more
  const bool failed = run.status != kOk || run.result != 0;
  if (viewer_spool_ && failed) {
    keep_in_working_folder(output_, std::filesystem::path(output_).filename().string(), files_beside_output());
    flush_host_lines();
  }
  // Handed over, it stays for the viewer until a later run reclaims it,
  // once its grace is over.
  viewed_ = viewer_spool_ && !failed;
  const std::string stays = " (it stays in svgplay's folder in TMPDIR for at least " +
                            std::to_string(kKeptFolderGrace / 60) +
                            " minutes, until a later run removes it: -o keeps a copy)";
  return report_viewer(run, viewer_spool_ ? stays.c_str() : "");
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
      {".wmf", "a WMF file"},     {".play", "a call script"},
  };
  for (const auto& format : kFormats)
    if (ending == format[0]) return format[1];
  return nullptr;
}

}  // namespace

// A document whose name says another format or packing than its bytes:
// one named *.svgz (or .gz, .zz, .zlib) that is not the stream its name
// says (viewers take such a name for compressed SVG and cannot read it),
// with what keeps it plain (the values still to set, option 4481 or the
// deflate level); a compressed one whose name does not say so (viewers
// read a name ending in .svg as plain SVG text); a plain one named as
// another format (.png, .pdf: no viewer opens it as SVG). A name that says
// the packing it has (.gz for GZIP, .zz or .zlib for ZLIB) is as good as
// its bytes.
void Player::warn_misnamed_packing() {
  const std::string written = name_ending(output_);
  const std::string ending = lower_case(written);
  unsigned char head[2] = {0, 0};
  if (std::FILE* f = std::fopen(output_.c_str(), "rb")) {
    if (std::fread(head, 1, 2, f) != 2) head[0] = 0;
    std::fclose(f);
  }
  const bool gzip = head[0] == 0x1F && head[1] == 0x8B;
  const bool zlib = head[0] == 0x78 && (head[0] * 256 + head[1]) % 31 == 0;
  const bool gzip_named = ending == ".svgz" || ending == ".gz";
  const bool zlib_named = ending == ".zz" || ending == ".zlib";
  if ((gzip && gzip_named) || (zlib && zlib_named)) return;
  const std::string ends = written.empty() ? std::string("has no ending") : "ends in " + written;
  const CompressionReading reading = read_compression(host_, print_options(host_).printer);
  if (gzip_named || zlib_named) {
    std::string why;
    if (gzip || zlib) {
      // Compressed with the other header.
      why = std::string("set Compression Header = \"") + (zlib ? "GZIP" : "ZLIB") + "\" under " +
            printable_text(reading.key) + (zlib ? " (as examples/compressed.reg does)" : "");
    } else if (reading.compressed) {
      why = "the driver compressed it, and the output's framing comes before the stream (said above)";
    } else if (reading.asked) {
      why = "option 4483, the deflate level, is " + std::to_string(reading.level) + " (said above)";
    } else {
      std::vector<std::string> set = reading.missing;
      if (reading.zlib != zlib_named)
        set.push_back(std::string("Compression Header = \"") + (zlib_named ? "ZLIB" : "GZIP") + "\"");
      for (size_t k = 0; k < set.size(); ++k)
        why += (k == 0 ? "set " : k + 1 == set.size() ? " and " : ", ") + set[k];
      if (!set.empty()) why += " under " + printable_text(reading.key);
      if (reading.option_off != 1)
        why += std::string(set.empty() ? "" : "; ") + "option 4481 is " + std::to_string(reading.option_off) +
               ", and Compression Enabled = \"OPTION\" compresses only when it is 1 (give --option 4481=1)";
      if (!reading.missing.empty() && !zlib_named) why += " (as examples/compressed.reg does)";
    }
    std::fprintf(err_, "svgplay: warning: %s is %s, though its name %s: %s\n", printable_text(output_).c_str(),
                 gzip                 ? "a GZIP stream, not ZLIB"
                 : zlib               ? "a ZLIB stream, not GZIP"
                 : reading.compressed ? (gzip_named ? "not a GZIP stream" : "not a ZLIB stream")
                                      : "not compressed",
                 printable_text(ends).c_str(), why.c_str());
    return;
  }
  if (!gzip && !zlib) {
    if (const char* format = other_format(ending))
      std::fprintf(err_, "svgplay: warning: %s is an SVG document, though its name %s (%s): name it .svg\n",
                   printable_text(output_).c_str(), printable_text(ends).c_str(), format);
    return;
  }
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

// Notes the name the driver compares link areas with for the page that
// begins (host/link_areas.h): its key, "PLOTR" for a page without a name.
void Player::note_page(const Call& call) {
  const Value& name = call.arg("name");
  const std::string key = name.given ? name.text.substr(0, page_key_length(name.text.data(), name.text.size()))
                                     : std::string(kUnnamedPageKey);
  if (page_keys_.insert(key).second) page_names_.push_back(key);
}

}  // namespace svgplay::replay
