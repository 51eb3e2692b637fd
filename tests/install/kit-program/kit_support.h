// What the kit's checks share: their answers printed ("WHAT = 0xSTATUS
// NAME"), the installed module loaded and entered, a host set up as every
// check sets it up, the hot spots of documents A and B, the documents
// themselves drawn a step at a time, and the folders they are written to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zolpdsvg/host/colors.h>
#include <zolpdsvg/host/images.h>
#include <zolpdsvg/host/module.h>
#include <zolpdsvg/host_link_areas.h>
#include <zolpdsvg/host_tasks.h>
#include <zolpdsvg/zolhost.h>

namespace kit {

// What main returns: 1 once an entry answered other than expected.
extern int g_exit;

// Prints "WHAT = 0xSTATUS NAME".
void report(const std::string& what, int32_t status);
// Prints "WHAT = yes" or "WHAT = no".
void fact(const std::string& what, bool value);
// Says on standard error, and in the exit status, when `status` is not `wanted`.
void expect(const std::string& what, int32_t status, int32_t wanted);

// The module's two tables, entered with the host's anchors.
struct Module {
  zolhost::DeviceEntryVector dev{};
  zolhost::UserAggregateVector agg{};
};

// The installed module loaded and entered with `host`; exits 2 when it
// cannot be. With `handle`, its handle is the caller's to close.
Module load(zolhost::Host& host, void** handle = nullptr);

// A host as every check sets it up: hot spots written.
void set_up(zolhost::Host& host);

// A 2 by 2 image of direct 24-bit colour over `pixels` (12 bytes).
zolhost::ImageRecord direct_image(std::vector<uint8_t>& pixels);

// The page of document A, B or C: "SalesA", ...
std::string page_of(char letter);

// The hot spot of document A or B on its page `page`: a link with a
// tooltip over its bar.
zolhost::LinkArea area_of(char letter, const std::string& page);
// Document A's or B's hot spot given to the host's picture.
void add_area(zolhost::Host& host, char letter);

// Where a document's page name and description are given: the host's
// picture, or its device's own (the Device calls); or nowhere (the
// program gave them before).
enum class Picture { kHost, kDevice, kNone };

// Document A or B on a task and device of its own, drawn a step at a time;
// its page is named `page` (else page_of(letter)).
class Drawing {
 public:
  static constexpr int kSteps = 8;

  Drawing(zolhost::Host& host, const Module& module, char letter, const std::string& path,
          Picture picture = Picture::kHost, const std::string& page = "", const std::string& printer = "SVG");

  // The next document on the same device: `letter`'s, to `path`.
  void next(char letter, const std::string& path, const std::string& page = "");

  zolhost::Device& device() { return device_; }
  zolhost::DeviceHandle* handle() { return h_; }
  zolhost::Task& task() { return task_; }

  int32_t step(int n);

  // Every step; each must answer 0.
  void draw(const std::string& what);

 private:
  zolhost::Host& host_;
  const zolhost::DeviceEntryVector& dev_;
  char letter_ = 'a';
  std::string page_;
  zolhost::Task task_;
  zolhost::Device device_;
  zolhost::DeviceHandle* h_;
  Picture picture_;
  zolhost::ColorItem colors_[2] = {};
  std::vector<uint8_t> pixels_;
  zolhost::ImageRecord image_{};
};

void make_folder(const std::string& path);

// The names in a folder, in order ("." and ".." left out).
std::vector<std::string> folder_names(const std::string& dir);
// The same, on one line, separated by spaces.
std::string names_in(const std::string& dir);

}  // namespace kit
