// The test document of the lifetime and thread tests, drawn a step at a
// time so that other calls (another thread's, another host's, a failure
// armed) can come between two steps, and several documents can interleave
// step by step: two pages, each named, described and with a hot spot (a
// link with a tooltip), given through the host's calls or the device's;
// three colours, a registry font, rectangles, a styled line, text with
// markup characters, a 24-bit image and an aggregate. Its task and device
// are its own, on the host it is made on, and either may be dropped while
// the document is open (the host then ends it as abandoned).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/aggregates.h"
#include "host/colors.h"
#include "host/fonts.h"
#include "host/images.h"
#include "host/module.h"
#include "host_tasks.h"
#include "test_image.h"
#include "zolhost.h"

namespace zoltest {

// The module's two tables, as its driver entry fills them.
struct ModuleTables {
  zolhost::DeviceEntryVector dev{};
  zolhost::UserAggregateVector agg{};
};

class StepDocument {
 public:
  static constexpr int kSteps = 15;
  // The steps that end a page (each answers nothing) and the end of the
  // document.
  static constexpr int kFirstPageEnd = 9;
  static constexpr int kSecondPageEnd = 13;
  static constexpr int kEnd = 14;

  // Where the pages' names, descriptions and hot spots are given.
  enum class Picture { kHost, kDevice };

  // On a task and a device of its own on `host` (which must serve the
  // calling thread), to `path`; its pages are named `prefix` + "First" and
  // `prefix` + "Second" (at most 8 bytes in all: documents open at once on
  // the host's picture tell their pages apart by their names), each with a
  // hot spot leading to https://example.org/ and the page's name.
  StepDocument(zolhost::Host& host, const ModuleTables& tables, const std::string& path,
               const std::string& prefix = "", Picture picture = Picture::kHost);
  ~StepDocument();
  StepDocument(const StepDocument&) = delete;
  StepDocument& operator=(const StepDocument&) = delete;

  // Step n (0, the opening, to kEnd, the end): what its entries answered
  // (the first that failed), 0 for a page step, whose entries answer
  // nothing. A step that names the host (the page steps through the host's
  // picture) leaves the host alone once it went (the task's host() is
  // null); its entries are called all the same.
  int32_t step(int n);

  // The task and device go (a device dropped first keeps its task; the
  // task dropped first leaves the device to go after it).
  void drop_device();
  void drop_task();
  bool dropped() const { return device_ == nullptr || task_ == nullptr; }

  zolhost::Task& task() { return *task_; }
  zolhost::Device& device() { return *device_; }
  zolhost::DeviceHandle* handle() { return h_; }
  zolhost::DeviceRecord* record() { return device_->record(); }
  // The font record and the first colour's handle, once their steps ran.
  zolhost::SvgFontRecord* font() const { return font_; }
  int64_t color() const { return colors_[0].handle; }
  // Whether the image record holds the id text a begin-image attached (a
  // block of the task's pool, the image record's until release-image).
  bool image_named() const { return image_.record.id_text != nullptr; }

 private:
  const ModuleTables& tables_;
  std::string prefix_;
  Picture picture_;
  std::unique_ptr<zolhost::Task> task_;
  std::unique_ptr<zolhost::Device> device_;
  zolhost::DeviceHandle* h_ = nullptr;
  zolhost::ColorItem colors_[3] = {};
  zolhost::FontDescriptor font_request_{};
  zolhost::SvgFontRecord* font_ = nullptr;
  TestImage image_;
  zolhost::AggregateObject aggregate_{};
};

}  // namespace zoltest
