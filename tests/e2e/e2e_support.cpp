// Helpers of the end-to-end tests.
#include "e2e_support.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "processes.h"
#include "render.h"
#include "svg_check.h"

namespace e2etest {

// Turns the documents svgplay writes into something a test can judge. The first two bytes decide
// the packing, and that decides how the text is inflated. Two text passes then rewrite what the
// document types reject, so that the rest can go to xmllint. The rendering helpers go through a
// PNG file on disk and hand back pixels to compare, box or count. Failures come back as a report
// string or through *error, not as test assertions, and the functions share no state.
const char* packing_name(Packing packing) {
  switch (packing) {
    case Packing::kPlain: return "plain";
    case Packing::kGzip: return "gzip";
    case Packing::kZlib: return "zlib";
  }
  return "?";
}

Packing packing_of(const std::string& bytes) {
  if (bytes.size() < 2) return Packing::kPlain;
  // Without the casts, 0x8B would be negative where char is signed and never match.
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0x1F && b1 == 0x8B) return Packing::kGzip;
  // A ZLIB header has 8 (deflate) in its low four bits and, read as a big-endian number, is a
  // multiple of 31: 0x78 0x9C gives 30876 = 31 * 996. A plain document starting with '<' (0x3C)
  // fails the first test.
  if ((b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0) return Packing::kZlib;
  return Packing::kPlain;
}

std::string unpack(const std::string& bytes, std::string* error) {
  const Packing packing = packing_of(bytes);
  if (packing == Packing::kPlain) return bytes;
  // 15 window bits, plus 16 for a GZIP wrapper or none for a ZLIB one.
  std::string text = zoltest::inflated(bytes, packing == Packing::kGzip ? 15 + 16 : 15, error);
  // Failure is judged by *error alone, so callers pass in an empty string.
  if (!error->empty()) {
    *error = std::string(packing_name(packing)) + ": " + *error;
    return "";
  }
  return text;
}

std::string without_tooltip_carriers(const std::string& text) {
  static const char* const kCarriers[] = {"feFuncA", "feFuncB", "feFuncG", "feFuncR", "feFlood",
                                          "feBlend", "feOffset", "feTile", "feMerge"};
  std::string out = text;
  for (const char* name : kCarriers) {
    // The start tag, with or without attributes (feBlend has its in2).
    const std::string open = std::string("<") + name;
    const std::string close = std::string("</") + name + ">";
    for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
      const char next = at + open.size() < out.size() ? out[at + open.size()] : '\0';
      // The name may only be a prefix: "<feMerge" also matches "<feMergeNode", where the next
      // character is 'N', so that tag is stepped over and kept.
      if (next != '>' && next != ' ') {
        at += open.size();
        continue;
      }
      const size_t end = out.find(close, at);
      if (end == std::string::npos) break;
      // The content goes with the tags. The position stays put, because the text after the carrier
      // has moved up to it and may start with another.
      out.erase(at, end + close.size() - at);
    }
  }
  return out;
}

std::string without_bare_links(const std::string& text) {
  std::string out;
  std::vector<bool> bare;  // of each open link, innermost last
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 3, "<a>") == 0) {
      bare.push_back(true);
      out += "<g>";
      at += 3;
    } else if (text.compare(at, 3, "<a ") == 0) {
      bare.push_back(false);
      out += "<a ";
      at += 3;
    } else if (text.compare(at, 4, "</a>") == 0) {
      // An end tag doesn't tell which kind it closes, so the innermost open link decides: <a><a
      // href="x">t</a></a> becomes <g><a href="x">t</a></g>. An end tag with no open link is kept.
      const bool was_bare = !bare.empty() && bare.back();
      if (!bare.empty()) bare.pop_back();
      out += was_bare ? "</g>" : "</a>";
      at += 4;
    } else {
      out += text[at++];
    }
  }
  return out;
}

std::string validity_report(const std::string& path) {
  const std::string here = std::filesystem::path(path).parent_path().string();
  const zoltest::ProgramRun run =
      zoltest::run_program("env", {"XML_CATALOG_FILES=/etc/xml/catalog", "xmllint", "--nonet", "--noout", "--valid", path}, here);
  // Anything on the error stream counts as a failure, even with exit status 0.
  if (run.status == 0 && run.err.empty()) return "";
  return "xmllint exit " + std::to_string(run.status) + ": " + run.out + run.err;
}

Picture render(const std::string& svg, const std::string& png, std::string* error) {
  zoltest::RenderOptions options;
  options.png = png;
  return zoltest::render_file(svg, error, options);
}

std::string render_with_batik(const std::vector<std::string>& svgs, const std::string& folder, int width, int height) {
  std::vector<std::string> args = {"-Djava.awt.headless=true",
                                   "-cp",
                                   "/usr/share/java/batik-all.jar:/usr/share/java/xml-apis-ext.jar",
                                   "org.apache.batik.apps.rasterizer.Main",
                                   "-scriptSecurityOff",
                                   "-bg",
                                   "255.255.255.255",
                                   "-w",
                                   std::to_string(width),
                                   "-h",
                                   std::to_string(height),
                                   "-d",
                                   folder};
  args.insert(args.end(), svgs.begin(), svgs.end());
  const zoltest::ProgramRun run = zoltest::run_program("java", args, folder);
  // Exit status 0 isn't enough, so the output is searched too; "rror" matches both "Error" and
  // "error".
  if (run.status != 0 || run.out.find("error") != std::string::npos || run.err.find("rror") != std::string::npos)
    return "the rasterizer exit " + std::to_string(run.status) + ": " + run.out + run.err;
  return "";
}

Picture read_picture(const std::string& png, std::string* error) {
  Picture picture = zoltest::read_png(png);
  if (picture.width == 0) *error = "cannot read the picture " + png;
  return picture;
}

bool near(const zoltest::Pixel& p, int rgb) {
  // Splits 0xFF8000 into 255, 128, 0; the green channel then accepts 104 to 152.
  const int want[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
  for (int c = 0; c < 3; ++c)
    if (std::abs(p[c] - want[c]) > 24) return false;
  return true;
}

Box ink(const Picture& p) {
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!p.painted(x, y)) continue;
      // The first painted pixel replaces the whole box, since the initial -1 would otherwise
      // remain as left and top. Pixels (5,2) and (3,4) give left 3, top 2, right 5, bottom 4 and a
      // count of 2.
      if (b.pixels++ == 0) b = {x, y, x, y, 1};
      if (x < b.left) b.left = x;
      if (x > b.right) b.right = x;
      if (y < b.top) b.top = y;
      if (y > b.bottom) b.bottom = y;
    }
  return b;
}

long painted_pixels(const std::string& svg, const std::string& png, std::string* error) {
  const Picture picture = render(svg, png, error);
  // Keeps a failed rendering (-1) apart from a blank picture (0).
  if (picture.width == 0) return -1;
  long painted = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) painted += picture.painted(x, y) ? 1 : 0;
  return painted;
}

}  // namespace e2etest
