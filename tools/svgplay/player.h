// The player: replays a parsed call script through the driver module, loaded
// the way the host loads it, on a substitute host.
//
// Every call reaches its slot of the device entry vector or of the
// user-aggregate vector with the host records it needs (colour items, font
// requests, aggregate objects, image records), made from the call's
// arguments; the `image`, `link` and `tooltip` calls only prepare host
// records. The driver's answers are reported: a failure status (negative)
// names the script line, its hexadecimal value and what the status means,
// and ends the replay (unless `keep_going`). When the driver ends the task
// (`xexit`), the player, as the host does for a task that ends, ends the
// device's document (`yugfesl`), so that the document's files and blocks go
// with it; the replay stops there. The host's log lines and
// messages are copied to the error stream as they come, its trace lines
// with `trace`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "registry_checks.h"
#include "script.h"

namespace zolhost {
class Host;
class Registry;
}

namespace svgplay {

// Exit statuses of svgplay.
constexpr int kExitOk = 0;
constexpr int kExitDriverFailure = 1;  // the driver answered a failure, or ended the task
constexpr int kExitScriptError = 2;    // usage, script or host-data errors

struct PlayOptions {
  std::string output;                       // -o; empty: default_output()
  std::vector<std::string> registries;      // --registry, loaded in order over the default
  std::vector<std::pair<int32_t, std::string>> options;  // --option NUMBER=VALUE
  std::string printer;                      // --printer; empty: the registry's default printer
  std::string encoding;                     // --encoding: the host's text encoding; empty: UTF-8
  std::string paper;                        // --paper: the host's paper by name; empty: Letter
  bool trace = false;                       // --trace
  bool keep_going = false;                  // --keep-going
  std::string module_path;                  // empty: the module built with this tree
  // Called once the replay is over (after the last call, or after the call
  // that ended it), while the task and device are still there: a test looks
  // at what the document left behind before the host takes the task away.
  std::function<void()> after_replay;
  // Called after every open that answered success (a document begun).
  std::function<void(const Call& open)> after_open;
  // Called after every close that answered success, with the call and the
  // output path (a checker of every closed document).
  std::function<void(const Call& close, const std::string& output)> after_close;
  // Called when a host routine stopped the replay (it threw: a block
  // released into the wrong pool, and the like), with the call and what the
  // host said, before the replay ends with the driver-failure status.
  std::function<void(const Call& call, const std::string& what)> after_host_stop;
};

// Sets up `host` as the options say (registry files, numbered options, the
// printer) and replays the script on a new task and device of it. Answers of
// query calls go to `out`; failures, the host's log, messages and trace lines
// to `err`. Returns the exit status.
int play(zolhost::Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err);
// The same for a script in a file: it is checked whole (an error replays
// nothing and is reported, exit status 2; a file that cannot be read is
// reported as a usage error), then its calls are read and replayed one at a
// time (parse_script_file), none kept.
int play_file(zolhost::Host& host, std::FILE* script, const std::string& source, const PlayOptions& options,
              std::FILE* out, std::FILE* err);

// The registry key of a printer ("CORE\PRINTING\PRINTERS\" and its name).
std::string printer_key(const std::string& printer);

// The text of a registry value, or empty (none there, or not a text).
std::string registry_text(const zolhost::Registry& registry, const std::string& path, const std::string& name);

// The printer a replay uses: `printer` when given, else the registry's
// "DEFAULT PRINTER" of CORE\PRINTING, else "SVG".
std::string printer_name(zolhost::Host& host, const std::string& printer);

// The output path when no -o is given: the text value "File" of the
// printer's PRINTER SETUP\OUTPUT key when the registry holds one, else the
// script's path with its extension replaced by ".svg" ("svgplay.svg" for a
// script read from standard input).
std::string default_output(zolhost::Host& host, const std::string& printer, const std::string& script_path);

// A short text saying what a host status means.
std::string status_text(int32_t status);

// Applies one --option: a number (decimal or 0x hexadecimal) sets the
// numbered option's number and its text; anything else only its text.
void apply_option(zolhost::Host& host, int32_t option, const std::string& value);

// The typefaces a font request may name for the printer, sorted: its own
// fonts ("PRINTER SETUP\FONTS"), the font aliases of the driver's group
// and of the font engine ("CORE\PRINTING\ALIAS\FONTS\SVG",
// "...\FREETYPE"), the font engine's faces by their key names
// ("CORE\PRINTING\FREETYPE\FONTS\<ttf> DejaVu Sans"; a face is found by
// its name alone too, "DejaVu Sans"), and the indirect names ("<Sans>",
// "QDR\FONTS") that stand for one of them.
std::vector<std::string> known_typefaces(const zolhost::Registry& registry, const std::string& printer);
// Whether the registry knows `typeface` as the driver looks it up (blanks
// squeezed, letters without case); true for none, and for an indirect
// name of a locale's key, which is not judged.
bool typeface_known(const zolhost::Registry& registry, const std::string& printer, const std::string& typeface);
// "use one of 'A', 'B', ..." (the known typefaces, as messages show
// outside text), or "" when it knows none.
std::string typeface_choices(const zolhost::Registry& registry, const std::string& printer);

// True when the printer lists the paper `name` among its papers ("PRINTER
// SETUP\PAPER SIZES" under the printer's key), under that name or the name
// its alias ("CORE\PRINTING\ALIAS\PAPER SIZES") stands for: the papers the
// driver takes from the host.
bool known_paper(zolhost::Host& host, const std::string& printer, const std::string& name);
// The papers the printer lists, and the aliases that stand for one of
// them, sorted.
std::vector<std::string> known_papers(zolhost::Host& host, const std::string& printer);

}  // namespace svgplay
