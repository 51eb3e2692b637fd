// Helpers of the svgplay tests: the svgplay command run as a user runs it
// (with a registry file of a test's text), small PNG files, and the manual's block of calls.
#pragma once

#include <string>
#include <vector>

#include "processes.h"
#include "temp_folder.h"

namespace svgtest {

// Runs the built svgplay (the build's own, when the program names it) with
// `args` in the folder `cwd`, with `input` on its standard input, under
// `limits`.
zoltest::ProgramRun run_svgplay(const std::vector<std::string>& args, const std::string& cwd, const std::string& input = "",
                                const zoltest::RunLimits& limits = {});

// The same with TMPDIR set to `tmpdir`: a run that hands its document to
// the printer's viewer leaves it there, in a folder of its own, for a
// later run to reclaim.
zoltest::ProgramRun run_svgplay_in(const std::string& tmpdir, const std::vector<std::string>& args,
                                   const std::string& cwd, const std::string& input = "",
                                   const zoltest::RunLimits& limits = {});

// Adds `--registry r.reg` to `args`, with `registry` written to
// FOLDER/r.reg, when `registry` is not empty.
void add_registry(std::vector<std::string>& args, const std::string& folder, const std::string& registry);

// Writes a PNG file of `width` x `height` pixels of `channels` (3 or 4)
// bytes each, rows after each other.
void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels);

// Whether `text` holds `line` as a whole line of its own, its line end
// included.
bool holds_line(const std::string& text, const std::string& line);

// The lines of `text` that begin with `start`, without their line ends.
std::vector<std::string> lines_beginning(const std::string& text, const std::string& start);

// The lines of the first block opened by the line "```" `fence` (as
// "```play") after the first `after` in `text`, up to the next "```" and a
// line end; empty when `after` or the block is missing.
std::string fenced_block(const std::string& text, const std::string& after, const std::string& fence);

// The typefaces the built-in registry knows, as svgplay lists them
// ("'<Monospace>', '<Sans>', ..."): the printer's fonts, the aliases, the
// font engine's faces and the indirect names, sorted.
inline const std::string kKnownTypefaces =
    "'<Monospace>', '<Sans>', '<Serif>', '<at1> Nimbus Sans', '<ttf> DejaVu Sans', '<ttf> DejaVu Sans Bold', "
    "'<ttf> DejaVu Sans Mono', '<ttf> DejaVu Sans Mono Bold', '<ttf> DejaVu Serif', '<ttf> WenQuanYi Micro Hei', "
    "'<ttf> WenQuanYi Micro Hei Mono', 'ZOL Monospace', 'ZOL Monospace Bold', 'ZOL Sans', 'ZOL Serif'";

// The lines of the manual's block of every call (docs/calls.md, between
// "```play" and "```"), joined with line ends.
std::string manual_calls();

}  // namespace svgtest
