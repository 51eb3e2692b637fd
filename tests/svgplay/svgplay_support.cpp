// Helpers of the svgplay tests.
#include "svgplay_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace svgtest {

zoltest::ProgramRun run_svgplay(const std::vector<std::string>& args, const std::string& cwd, const std::string& input,
                                const zoltest::RunLimits& limits) {
#ifdef ZOL_SVGPLAY
  // When the build defines ZOL_SVGPLAY, that program is run in place of the one zoltest::built
  // finds.
  return zoltest::run_program(ZOL_SVGPLAY, args, cwd, input, limits);
#else
  return zoltest::run_program(zoltest::built("svgplay"), args, cwd, input, limits);
#endif
}

zoltest::ProgramRun run_svgplay_in(const std::string& tmpdir, const std::vector<std::string>& args,
                                   const std::string& cwd, const std::string& input, const zoltest::RunLimits& limits) {
#ifdef ZOL_SVGPLAY
  // env reads leading NAME=VALUE words as variables and the next word as the program, so this
  // order matters; the test's own environment stays unchanged.
  std::vector<std::string> words = {"TMPDIR=" + tmpdir, ZOL_SVGPLAY};
#else
  std::vector<std::string> words = {"TMPDIR=" + tmpdir, zoltest::built("svgplay")};
#endif
  words.insert(words.end(), args.begin(), args.end());
  return zoltest::run_program("env", words, cwd, input, limits);
}

void add_registry(std::vector<std::string>& args, const std::string& folder, const std::string& registry) {
  if (registry.empty()) return;
  // The name passed on is relative, so svgplay must run with `folder` as its working directory; a
  // second call for the same folder replaces the file.
  zoltest::write_file(folder + "/r.reg", registry);
  args.push_back("--registry");
  args.push_back("r.reg");
}

void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels) {
  png_image image;
  // libpng's simplified API requires the opaque pointer to be null and unused fields zero.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The row stride of 0 means tightly packed rows, so `pixels` must hold width * height * channels
  // bytes.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

bool holds_line(const std::string& text, const std::string& line) {
  // The added leading line end lets the first line match too: in "a\nb", "a" is found but "b" is
  // not, as no line end follows it.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> lines_beginning(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    // A last line without a line end is still tested above, then ends the loop.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string fenced_block(const std::string& text, const std::string& after, const std::string& fence) {
  const size_t at = text.find(after);
  if (at == std::string::npos) return "";
  const std::string opening = "```" + fence + "\n";
  const size_t start = text.find(opening, at);
  if (start == std::string::npos) return "";
  const size_t body = start + opening.size();
  const size_t end = text.find("```\n", body);
  // With no closing fence, everything to the end of the text is returned.
  return text.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

std::string manual_calls() {
  const std::string manual = zoltest::read_file(std::string(ZOL_SOURCE_DIR) + "/docs/calls.md");
  return fenced_block(manual, "## Every call, one example each", "play");
}

}  // namespace svgtest
