// The player's pieces, shared by its files:
//   player.cpp         the replay: host set-up, the module, the loop over the
//                      calls and the report of every answer, signals, the
//                      PNG files, the host's lines
//   player_calls.cpp   one handler per call: the host records it needs and the
//                      entry it reaches
//   player_reports.cpp what is said at the end of the document, the advice
//                      of a failure's report, the warnings
//   player_advice.cpp  what a call's own line adds: an opening refused, the
//                      warnings of a call that does not do as asked, more
//                      advice of a failure
//   run_checks.cpp     the destination and the inputs, checked before the
//                      replay
//   document_copies.cpp standard output (-o -), the viewer's runs and the
//                      copies kept of its document
//   player_faces.cpp   the warning of a text with characters its font's
//                      face lacks (face_coverage.h)
//   host_settings.cpp  the printer, output, registry and options of a replay
//   statuses.cpp       what a status means
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "face_coverage.h"
#include "host/aggregates.h"
#include "host/colors.h"
#include "host/control_blocks.h"
#include "host/fonts.h"
#include "host/images.h"
#include "host/pictures.h"
#include "host_delivery.h"
#include "host_files.h"
#include "host_images.h"
#include "host_pictures.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "loader.h"
#include "player.h"
#include "png_file.h"
#include "script.h"
#include "zolhost.h"

namespace svgplay::replay {

using namespace zolhost;

// What a call answered: a status, or nothing (entries without a result).
struct Answer {
  bool has_status = false;
  int32_t status = 0;
};
constexpr Answer answered(int32_t status) { return Answer{true, status}; }
constexpr Answer kNoStatus{};

// A host image record with the room behind it.
struct HostImage {
  ImageRecord record{};
  int32_t written_width = 0, written_height = 0;  // the size begin-image defined it at (0: not begun)
  std::vector<uint8_t> pixels;
  std::vector<int64_t> handles;
};

// A font request with the texts it points to.
struct FontRequest {
  FontDescriptor descriptor{};
  std::string typeface;
  std::string face;
};

// A script error found while replaying (a file the script names).
struct ReplayError {
  int column;
  std::string message;
};

// A status as the reports show it: "0x" and its hexadecimal digits.
std::string hex(int32_t status);

// The ending of a document's name, lower case: ".svgz", else ".svg" (for
// every other name, which the driver writes as SVG all the same).
std::string document_ending(const std::string& path);
// What stands at the path `path` that the system refused with `error`
// (after a document was placed there), for a message.
std::string what_stands(const std::string& path, int error);
// What keeps the document from being written to `path`, with `images`
// image files named from it (the script's begin-image calls), as the close
// will need them: a link on the way that the protected-links rule would not
// follow, links that loop, a path that is a folder, an earlier file there
// the user may not write (its mode said), its folder missing, no
// folder or not writable (the document is written beside the path and
// renamed into place), its lock file or journal not one of this user's runs
// or named past the system's limit, and the image files' problems
// (image_files_problem); empty when nothing does. A FIFO or a device is
// written as it stands: only its images are checked. With no problem,
// *lock_target is the file whose lock the delivery takes, where it has one.
std::string destination_problem(const std::string& path, int64_t images, std::string* lock_target);
// What keeps the image files 1 to `images` of a document written to
// `output` from being written into `folder` (where they are placed):
// paths longer than the driver holds (named beside `output`, as the driver
// names them), a link refused or looping, a folder at an image's name, its
// folder not writable, an earlier image the user may not write (its mode
// said, with the ways on: chmod, or `other_way`); empty when nothing does.
std::string image_files_problem(const std::string& output, int64_t images, const std::string& folder,
                                const std::string& other_way);
// What keeps the lock beside `target` from being taken: its lock file's or
// journal's name past the system's limit, or something at either name that
// no run of this user's made; empty when nothing does.
std::string lock_problem(const std::string& target);
// One of a run's own inputs: what it is ("the script", "the registry
// file", "the PNG file") and its path.
struct RunInput {
  std::string what;
  std::string path;
};
// A file the run would write that is one of its `inputs` (the same
// device and inode, so that a path through "./", a link or a hard link
// counts): the document `output` (when `document`) or one of its image
// files 1 to `images`, named from it and placed in `folder`. The words
// that name both ("it is the script a.play (the same file)"), else "".
std::string input_taken_for_output(const std::string& output, bool document, int64_t images, const std::string& folder,
                                   const std::vector<RunInput>& inputs);
// How the driver compresses the document of `printer`, as it reads the
// printer's Compression Enabled, Compression Method and Compression Header
// and the host's options 4481 (compression, for OPTION) and 4483 (the
// deflate level; below 1 the driver writes the document plain).
struct CompressionReading {
  std::string key;                   // the printer's ADVANCED key
  bool asked = false;                // the settings and option 4481 ask for a compressed document
  bool compressed = false;           // asked, at a level of 1 or more
  std::vector<std::string> missing;  // the values to set under `key` that do not ask for it yet
  int64_t option_off = 1;            // option 4481 when Compression Enabled is OPTION and it turns it off
  bool zlib = false;                 // the header reads as ZLIB (else GZIP)
  int32_t level = 6;                 // the deflate level the driver takes (option 4483, 6 unset)
  // Why the level keeps a document plain, with the way on.
  std::string level_problem() const;
};
CompressionReading read_compression(Host& host, const std::string& printer);
bool document_compressed(Host& host, const std::string& printer);
// Whether the document of `printer` has control buttons, as the driver
// reads Control Buttons (option 4530 for OPTION) and Transparency.
bool control_buttons_on(Host& host, const std::string& printer);
// The error of a second `open` in a script whose first is on line `first`.
ScriptError second_document(const Call& open, int first);
// The error of a call after the document's close on line `close`.
ScriptError call_after_close(const Call& call, int close);
// The warnings of a Buffer Start or Buffer End, of the printer or of its
// protocol, that frames the records of the document, or of a File Start or
// File End of its protocol, that frames the whole document, with bytes that
// make it something other than XML (or, `compressed`, than its stream):
// one a setting, without "svgplay: warning: ".
std::vector<std::string> framing_warnings(Host& host, const std::string& printer, bool compressed);
// The error of a page before the document's opening.
ScriptError page_before_open(const Call& page);

// One replay of a script on a host.
class Player {
 public:
  // With the output "-" the document goes to `out` and everything else
  // svgplay says (query answers, what became of the document) to `err`.
  Player(Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err)
      : host_(host), script_(script), options_(options), out_(options.output == "-" ? err : out), err_(err),
        document_out_(options.output == "-" ? out : nullptr), registry_(registry(host)),
        file_problems_(file_problems(host)),
        problems_noted_(file_problems_noted(host)),
        commands_(commands_run(host)) {}
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int run();
  // The replay in steps: `begin` sets up the host and the device (-1, or
  // the exit status when it failed); `step` replays one call (false when
  // the replay stops there, with `exit_status`); `end` reports and returns
  // the exit status once every call is replayed.
  int begin();
  bool step(const Call& call);
  int end();
  // Reads the PNG file an image call names and lets it go: false (the
  // error said) when it cannot be read; true for any other call.
  bool check_image_file(const Call& call);
  // The script's begin-image calls, counted before the replay (a script
  // read call by call has its count set by its reader).
  void set_image_calls(int64_t count) { image_calls_ = count; }
  bool stopped() const { return stopped_; }
  // Whether a stop was asked for (SIGINT, SIGTERM, SIGHUP): said once, and
  // the replay stopped with the exit status of that signal.
  bool interrupted();
  int exit_status() const { return exit_; }

 private:
  const DeviceEntryVector& dev() const { return loader_.device(); }
  const UserAggregateVector& agg() const { return loader_.aggregate(); }

  Answer perform(const Call& call);
  // Writes what the host noted since the last time (its file problems, log,
  // messages and, when traced, its trace); mostly there is nothing new.
  void flush_host_lines() {
    if (problems_seen_ != problems_noted_ || log_seen_ != host_.log_added() ||
        messages_seen_ != host_.messages_added() || trace_seen_ != host_.trace_added())
      write_host_lines();
  }
  void write_host_lines();
  // Ends the device's document after the driver ended the task.
  void end_ended_task();
  // Says that a call stopped the replay for want of memory.
  void say_out_of_memory(const Call& call);
  bool read_image_files();
  bool read_image_file(const Call& call);
  int report_document();
  std::string typeface_advice(const Call& call);
  std::string face_file_advice(const std::string& file);
  std::string size_advice(const Call& call, int64_t messages_before);
  // player_advice.cpp: an opening's refusal ("" none), a failure's advice
  // ("" none, else "; ..."), the warnings after a call that answered 0.
  std::string open_refusal(const Call& open);
  std::string failure_advice(const Call& call, int32_t status);
  void warn_after(const Call& call);
  int query_open_line_ = 0;  // the line of an open for queries only that answered 0
  std::string last_problem_;  // the host's problem said last
  void warn_misnamed_packing();
  void warn_dropped_hot_spots();
  void warn_unread_option(int32_t option);
  void keep_in_working_folder(const std::string& from, const std::string& name,
                              const std::vector<std::string>& beside);
  void note_page(const Call& call);
  // Texts with characters their font's face lacks (player_faces.cpp): the
  // font calls' faces noted after each call that answered success (the
  // face files read since `reads_before`), the texts warned of, the rest
  // counted at the end.
  void watch_faces(const Call& call, int64_t reads_before);
  void note_face(const Call& call, int64_t reads_before);
  void warn_lacking(const Call& call, const SvgFontRecord* font);
  void warn_untold_texts();
  std::string as_utf8(const std::string& text) const;
  FaceCoverage faces_;
  // The font use-font made current last (null: the default font): the
  // driver's current font while that font has a use; once its last use is
  // released the driver draws in the default font again.
  SvgFontRecord* current_font_ = nullptr;
  SvgFontRecord* current_font() const {
    return device_ != nullptr && device_->record()->status.font != nullptr ? current_font_ : nullptr;
  }
  int64_t lacking_texts_ = 0;       // texts with characters their face lacks
  int last_lacking_line_ = 0;       // the last of them past those said
  bool destination_writable();
  // The document and its image files are none of the run's inputs (its
  // script, registry files, PNG files): false (said) when one is.
  bool inputs_kept_apart();
  std::set<std::string> png_paths_;  // the PNG files the script reads
  // Settles what an ended run left at the destination (its journal) before
  // anything replays; false (said) when its lock cannot be taken.
  bool settle_destination();

  std::string as_user_sees(const std::string& line) const;
  // -o -: the spooled document copied to standard output, and the files the
  // driver wrote beside it moved to the working folder. False (said) when
  // that fails.
  bool deliver_to_stdout(long long size);
  void say_written_notes();
  int report_viewer(const CommandRun& run, const char* note);
  // An answer printed: its words and what the driver or the script gave
  // (a face's name, a colour's), as a message shows outside text.
  void print(const Call& call, const std::string& text) {
    std::fprintf(out_, "%s: %s\n", call.spec->name, printable_text(text).c_str());
  }
  std::string where(const Call& call) const {
    return printable_text(script_.source) + ":" + std::to_string(call.line) + ":" + std::to_string(call.column);
  }

  // Objects named by the script.
  int64_t color_handle(const Value& v) { return v.is_number ? v.number : color_handle(v.text); }
  // -1 for a name without a colour (never defined, or released).
  int64_t color_handle(const std::string& name) const {
    auto it = colors_.find(name);
    return it != colors_.end() ? it->second : -1;
  }
  SvgFontRecord* font_of(const Value& v) {
    if (v.text == "current") return current_font();
    auto it = fonts_.find(v.text);
    return it != fonts_.end() ? it->second : nullptr;
  }
  AggregateObject* aggregate_of(const Value& v) { return aggregates_.at(v.text).object; }
  HostImage& image_of(const Value& v) { return *images_.at(v.text); }
  AggregateObject* new_aggregate(const std::string& name, int64_t kind) {
    objects_.push_back(std::make_unique<AggregateObject>(make_aggregate_object(device_->record(), &agg())));
    aggregates_[name] = NamedAggregate{objects_.back().get(), kind};
    return objects_.back().get();
  }

  Answer open(const Call& c);
  Answer page(const Call& c);
  Answer device_info(const Call& c);
  Answer device_status(const Call& c);
  Answer define_color(const Call& c);
  Answer modify_color(const Call& c);
  Answer query_color(const Call& c);
  Answer list_colors(const Call& c);
  Answer font(const Call& c);
  Answer font_info(const Call& c);
  Answer font_attributes(const Call& c);
  Answer font_table(const Call& c);
  Answer measure(const Call& c);
  Answer make_aggregate(const Call& c, bool rewrite);
  int32_t aggregate_code(const Call& c) const;
  Answer aggregate_box(const Call& c);
  Answer image(const Call& c);
  Answer area(const Call& c);

  Host& host_;
  const Script& script_;
  const PlayOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  // -o -: the document goes here once it is closed; until then it is written
  // in a process folder of the host's (`spool_folder_`), removed with the
  // player and reclaimed by a later run when this one is killed.
  std::FILE* document_out_;
  std::string spool_folder_;
  // The host's states every call looks at, found once.
  Registry& registry_;
  const std::vector<std::string>& file_problems_;
  const int64_t& problems_noted_;
  const std::vector<CommandRun>& commands_;  // the commands the host ran
  std::map<std::string, std::string> moved_beside_;  // a file written beside it: where it went
  // Every file the driver registered, followed after each call: the host
  // keeps its newest records only, and a document may have more.
  std::vector<DeliveredFile> delivered_;
  int64_t delivered_seen_ = 0;
  const std::vector<DeliveredFile>& delivered();
  // The delivered files in the document's own folder (its images).
  std::vector<std::string> files_beside_output();
  // The delivery's notes, as the host's file problems.
  void note_problems(const std::vector<DeliveryNote>& notes);

  ModuleLoader loader_;
  std::unique_ptr<Task> task_;
  std::unique_ptr<Device> device_;
  DeviceHandle* handle_ = nullptr;
  std::string output_;
  std::string given_output_;  // the output as given, made absolute (output_ is it made plain)

  // The picture being drawn, as the host describes it to the driver.
  GsublibRecord* gsublib_ = nullptr;
  bool area_list_ = false;  // the picture's output data area is installed

  struct NamedAggregate {
    AggregateObject* object;
    int64_t kind;
  };
  std::map<std::string, int64_t> colors_;
  std::map<std::string, SvgFontRecord*> fonts_;
  std::map<std::string, FontTable*> font_tables_;
  std::map<std::string, NamedAggregate> aggregates_;
  std::map<std::string, std::unique_ptr<HostImage>> images_;
  std::vector<std::unique_ptr<AggregateObject>> objects_;      // every aggregate object made
  std::vector<std::unique_ptr<HostImage>> replaced_images_;    // records the driver may still name
  std::deque<FontRequest> requests_;                            // every font request made
  RgbValue* color_list_ = nullptr;

  bool stop(int status) {
    stopped_ = true;
    exit_ = status;
    return false;
  }

  std::map<const Call*, PngPixels> png_files_;  // the script's PNG files, read before the replay
  // The printer's viewer command: svgplay runs it on the written document
  // (the driver is not given it).
  std::string viewer_;

  int64_t image_calls_ = 0;     // begin-image calls of the script
  // The printer has a viewer and -o is not given: the document and its
  // images are written in a process folder of the host's (`spool_folder_`)
  // and handed to the viewer there; once handed over (`viewed_`) they stay
  // after the run, for a later run to reclaim, else they go with the player.
  bool viewer_spool_ = false;
  bool viewed_ = false;
  // A stop came while the document was copied to standard output: the
  // bytes copied before it (-1: none came).
  long long copied_before_stop_ = -1;
  std::string lock_target_;           // the destination whose lock the close takes ("" none)
  std::vector<std::string> held_notes_;  // the driver's notes of what it wrote, said once it is delivered
  int64_t hot_spot_calls_ = 0;  // link and tooltip calls replayed
  std::vector<std::string> page_names_;  // the document's pages as link areas name them, once each
  std::set<std::string> page_keys_;
  int errors_reported_ = 0;  // the driver's messages that said ERROR
  std::string kept_;         // where the document of a viewer that failed is kept
  std::string keep_problem_;  // or why it is not
  bool opened_ = false;
  bool close_called_ = false;
  bool closed_ = false;
  // The document (or, with -o -, its image files) took its place, but its
  // folder could not be flushed to the disk: said, and the run fails.
  bool unflushed_ = false;
  bool failed_any_ = false;
  bool stopped_ = false;
  bool said_stop_ = false;
  bool written_ = false;  // the document was said written (with its images)
  int exit_ = 0;
  // What was written of the host's records, counted over all they were
  // ever given (they keep the newest only: zolhost.h, first_unseen).
  int64_t log_seen_ = 0, messages_seen_ = 0, trace_seen_ = 0, problems_seen_ = 0;
};

}  // namespace svgplay::replay
