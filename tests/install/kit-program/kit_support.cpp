/*
 * Gives the checks their shared tools: result lines on standard output, the module loaded into
 * callable tables, and one small document drawn in numbered steps. A check sets up a host, calls
 * load() once, and builds a Drawing from the tables it returns. The Drawing then passes its own
 * task, device, colours and image to those tables, one step per call. Expected answers pass
 * silently through expect(), while a wrong one sets g_exit and lets the run go on.
 */
#include "kit_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zolpdsvg/host/status.h>
#include <zolpdsvg/host_files.h>
#include <zolpdsvg/host_pictures.h>
#include <zolpdsvg/host_registry.h>

namespace kit {

using namespace zolhost;

// Starts at 0 and is set to 1 by the first unexpected answer; long loops in the checks read it to
// stop early.
int g_exit = 0;

// The cast lets a negative status print as eight hex digits, and the flush keeps the line even if
// the process dies in a later call.
void report(const std::string& what, int32_t status) {
  std::printf("%s = 0x%08X %s\n", what.c_str(), static_cast<unsigned>(status), status_name(status));
  std::fflush(stdout);
}

void fact(const std::string& what, bool value) {
  std::printf("%s = %s\n", what.c_str(), value ? "yes" : "no");
  std::fflush(stdout);
}

void expect(const std::string& what, int32_t status, int32_t wanted) {
  if (status == wanted) return;
  std::fprintf(stderr, "kit_checks: %s answered 0x%08X %s (%s), not %s\n", what.c_str(),
               static_cast<unsigned>(status), status_name(status), status_text(status), status_name(wanted));
  g_exit = 1;
}

// Without handle_out the handle is dropped and never closed, so the module stays loaded; a caller
// that takes it may close it itself. Failure ends the program with exit code 2.
Module load(Host& host, void** handle_out) {
  void* handle = dlopen(ZOLPDSVG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle_out != nullptr) *handle_out = handle;
  auto mcn_main = handle != nullptr ? reinterpret_cast<mcn_main_t>(dlsym(handle, "mcn_main")) : nullptr;
  const ModuleImageInformation* image = mcn_main != nullptr ? mcn_main(host.anchor(), host.process_anchor()) : nullptr;
  // Each lookup above yields null when the one before it did, so this single test covers a failed
  // dlopen, a missing symbol and an image without connections.
  if (image == nullptr || image->connections == nullptr || image->connections[0] == nullptr) {
    std::fprintf(stderr, "kit_checks: cannot load %s\n", ZOLPDSVG_MODULE_PATH);
    std::exit(2);
  }
  Module module;
  DriverTables tables{&module.dev, &module.agg};
  const auto entry = reinterpret_cast<driver_entry_t>(image->connections[0]->entry);
  if (entry(nullptr, &tables) != 0) std::exit(2);
  return module;
}

// Describes 2 by 2 pixels of 24 bits: 2 * 3 = 6 bytes a row, 12 in all. The record points into the
// caller's vector, which must outlive it and not be resized meanwhile.
ImageRecord direct_image(std::vector<uint8_t>& pixels) {
  ImageRecord image{};
  image.width = 2;
  image.height = 2;
  image.kind = kImageDirect;
  image.row_length = 6;
  image.bits_per_pixel = 24;
  image.data_size = static_cast<int64_t>(pixels.size());
  image.pixels = pixels.data();
  return image;
}

void set_up(Host& host) { registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1); }

std::string page_of(char letter) { return std::string("Sales") + static_cast<char>(letter - 'a' + 'A'); }

// The area covers the rectangle drawn in step 3: from 20,20 to 20 + 120 = 140 and 20 + 80 = 100.
LinkArea area_of(char letter, const std::string& page) {
  LinkArea area;
  std::string error;
  const std::string text = std::string("HREF=\"https://example.org/") + letter + "\" TITLE=\"Bar of " + page + "\"";
  if (!make_link_area(page, "RECT", text, {{20, 20}, {140, 100}}, &area, &error)) {
    std::fprintf(stderr, "kit_checks: %s\n", error.c_str());
    std::exit(2);
  }
  return area;
}
void add_area(Host& host, char letter) { add_link_area(host, area_of(letter, page_of(letter))); }

// ---------------------------------------------------------------- Drawing

Drawing::Drawing(Host& host, const Module& module, char letter, const std::string& path, Picture picture,
                 const std::string& page, const std::string& printer)
    : host_(host), dev_(module.dev), task_(&host, std::string("TASK") + letter), device_(task_, printer),
      h_(device_.handle()), picture_(picture) {
  next(letter, path, page);
}

// Reuses the task and device for another document, so the previous one must have ended: a new path
// is refused while a document is open.
void Drawing::next(char letter, const std::string& path, const std::string& page) {
  letter_ = letter;
  page_ = page.empty() ? page_of(letter) : page;
  expect("set_output_path", set_output_path(host_, device_, path), kOk);
  const uint8_t shade = letter == 'a' ? 0x30 : 0xC0;
  pixels_ = {shade, 0x00, 0xFF, 0xFF, shade, 0x00, 0x00, 0xFF, shade, 0x80, 0x80, 0x80};
  // Rebuilt after each assignment to pixels_, since the record holds a pointer into that vector.
  image_ = direct_image(pixels_);
}

// Steps build on each other and run in ascending order. Steps 1 and 6 call routines that answer
// nothing, so they return kOk whatever happened, and a failure there can only show in a later
// answer.
int32_t Drawing::step(int n) {
  switch (n) {
    case 0:
      return dev_.yuggpre(&h_, nullptr, nullptr, 320, 200, 0, task_.env());
    case 1:
      // The page's name and description are the picture's: named just
      // before the page begins (document C's page is given neither).
      if (letter_ != 'c' && picture_ == Picture::kHost) {
        set_page_name(host_, page_);
        set_page_description(host_, std::string("The page of document ") + letter_);
      } else if (letter_ != 'c' && picture_ == Picture::kDevice) {
        set_page_name(device_, page_);
        set_page_description(device_, std::string("The page of document ") + letter_);
      }
      dev_.yugeras(h_);
      return kOk;
    case 2:
      // Steps 3 and 4 select their colours by the handles held in colors_ after this load.
      colors_[0].handle = colors_[1].handle = -1;
      colors_[0].red = letter_ == 'a' ? 0x1F00 : 0xB400;
      colors_[0].green = 0x7700;
      colors_[0].blue = letter_ == 'a' ? 0xB400 : 0x1F00;
      colors_[1].red = colors_[1].green = colors_[1].blue = 0x2000;
      return dev_.yugdlcl(h_, colors_, 2);
    case 3:
      dev_.yugsclr(h_, colors_[0].handle);
      return dev_.yugrect(h_, 20, 20, 120, 80, 1);
    case 4: {
      dev_.yugsclr(h_, colors_[1].handle);
      const std::string text = std::string("document ") + letter_;
      return dev_.yugtext(h_, 20, 170, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int32_t>(text.size()));
    }
    case 5: {
      int32_t status = dev_.yugbime(h_, &image_);
      if (status == kOk) status = dev_.yugwime(&image_, 0, 0, h_, 200, 20, 80, 80);
      // Runs even when beginning or drawing the image failed, while status keeps the first
      // failure.
      dev_.yuguime(&image_);
      return status;
    }
    case 6:
      dev_.yugflsh(h_);
      return kOk;
    default:
      // Every other number ends the document, not just the last step's.
      return dev_.yugfesl(device_.record());
  }
}

// Goes on after a failed step, so the document's end is always attempted.
void Drawing::draw(const std::string& what) {
  for (int n = 0; n < kSteps; ++n) expect(what + " step " + std::to_string(n), step(n), kOk);
}

// ---------------------------------------------------------------- folders

void make_folder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir promises no order; sorting keeps the printed lists comparable between runs. A folder
  // that cannot be opened gives an empty list, like an empty one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string names_in(const std::string& dir) {
  std::string names;
  for (const std::string& name : folder_names(dir)) names += (names.empty() ? "" : " ") + name;
  return names;
}

}  // namespace kit
