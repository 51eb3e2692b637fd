/*
 * Drives the driver's entry points through a fixed document, one numbered step at a time, so that
 * a caller can stop, or drop the device or task, between any two steps. The steps share the
 * handle, colours, font, image and aggregate kept in the object, so a step that uses one of these
 * depends on the step that set it up. Each step returns a status, and of several calls in one step
 * the first failure is the one reported.
 */
#include "step_document.h"

#include <gtest/gtest.h>

#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_pictures.h"

namespace zoltest {

using namespace zolhost;

namespace {

// The page name goes into both the HREF and the TITLE, so the areas of the two pages can be told
// apart. A failure is recorded in the test, and the area is returned all the same.
LinkArea area_on(const std::string& page) {
  LinkArea area;
  std::string error;
  EXPECT_TRUE(make_link_area(page, "RECT", "HREF=\"https://example.org/" + page + "\" TITLE=\"" + page + "\"",
                             {{20, 20}, {120, 80}}, &area, &error))
      << error;
  return area;
}

}  // namespace

StepDocument::StepDocument(Host& host, const ModuleTables& tables, const std::string& path, const std::string& prefix,
                           Picture picture)
    : tables_(tables),
      prefix_(prefix),
      picture_(picture),
      task_(std::make_unique<Task>(&host, "MAIN")),
      device_(std::make_unique<Device>(*task_, "SVG")),
      image_(TestImage::direct(2, 2, 3, {0x30, 0x00, 0xFF, 0xFF, 0x30, 0x00, 0x00, 0xFF, 0x30, 0x80, 0x80, 0x80})) {
  h_ = device_->handle();
  // A failed expectation does not stop the constructor; the steps can still be called.
  EXPECT_EQ(set_output_path(host, *device_, path), kOk);
  font_request_ = default_font_request();
  font_request_.typeface_name = "DejaVu Sans";
}

StepDocument::~StepDocument() {
  // Either may already be gone through drop_device or drop_task; resetting an empty pointer does
  // nothing.
  device_.reset();
  task_.reset();
}

void StepDocument::drop_device() { device_.reset(); }
void StepDocument::drop_task() { task_.reset(); }

int32_t StepDocument::step(int n) {
  const DeviceEntryVector& dev = tables_.dev;
  const UserAggregateVector& agg = tables_.agg;
  switch (n) {
    case 0:
      // This call alone gets the address of h_; later steps pass its value. It reads task_, so it
      // cannot follow drop_task.
      return dev.yuggpre(&h_, nullptr, nullptr, 320, 240, 0, task_->env());
    case 1:
      // Red rises and blue falls by 0x3000 a colour: red is 0x1F00, 0x4F00, 0x7F00 and blue
      // 0xB400, 0x8400, 0x5400. Steps 4, 6 and 11 take their handles from these entries.
      for (int k = 0; k < 3; ++k) {
        colors_[k].handle = -1;
        colors_[k].red = static_cast<uint16_t>(0x1F00 + 0x3000 * k);
        colors_[k].green = 0x7700;
        colors_[k].blue = static_cast<uint16_t>(0xB400 - 0x3000 * k);
      }
      return dev.yugdlcl(h_, colors_, 3);
    case 2: {
      const int32_t status = dev.yugdgtf(h_, &font_, &font_request_);
      return status != kOk ? status : dev.yugfont(h_, font_);
    }
    case 3:
    case 10: {
      const std::string page = prefix_ + (n == 3 ? "First" : "Second");
      const std::string description = "About the " + page + " page";
      if (picture_ == Picture::kDevice) {
        set_page_name(*device_, page);
        set_page_description(*device_, description);
        // Name, description and area are set before yugeras is called below, here on the device
        // and otherwise on the host. Without a host they are left out, and the erase still runs.
        add_link_area(*device_, area_on(page));
      } else if (Host* host = task_->host()) {
        set_page_name(*host, page);
        set_page_description(*host, description);
        add_link_area(*host, area_on(page));
      }
      dev.yugeras(h_);
      return kOk;
    }
    case 4: {
      const int32_t status = dev.yugsclr(h_, colors_[0].handle);
      return status != kOk ? status : dev.yugrect(h_, 20, 20, 100, 60, 1);
    }
    case 5: {
      const int32_t status = dev.yugstyl(h_, 3, kLineDashed, kCapRound, kJoinRound);
      return status != kOk ? status : dev.yugline(h_, 10, 200, 300, 120);
    }
    case 6: {
      const int32_t status = dev.yugsclr(h_, colors_[1].handle);
      const char text[] = "Sales <&> \"Q1\"";
      // The characters <, & and the quotes have a meaning in SVG markup, so they show whether text
      // is escaped. The length leaves out the closing zero: 14 bytes.
      return status != kOk ? status
                           : dev.yugtext(h_, 30, 180, reinterpret_cast<const uint8_t*>(text),
                                         static_cast<int32_t>(sizeof text - 1));
    }
    case 7:
      return dev.yugbime(h_, &image_.record);
    case 8: {
      const int32_t status = dev.yugwime(&image_.record, 0, 0, h_, 200, 20, 40, 40);
      // Called even when the drawing failed, so that the image set up in step 7 does not stay in
      // use; the drawing's status still comes first.
      const int32_t released = dev.yuguime(&image_.record);
      return status != kOk ? status : released;
    }
    case kFirstPageEnd:
    case kSecondPageEnd:
      dev.yugflsh(h_);
      return kOk;
    case 11: {
      const int32_t status = dev.yugsclr(h_, colors_[2].handle);
      return status != kOk ? status : dev.yugrect(h_, 40, 40, 120, 90, -3);
    }
    case 12: {
      aggregate_ = make_aggregate_object(record(), &agg);
      int32_t status = dev.yugudbag(h_, &aggregate_, 4, 0);
      // The points are (10, 100), (50, 130) and (90, 100); the first failure ends the loop and
      // skips the drawing.
      for (int k = 0; k < 3 && status == kOk; ++k) status = agg.yuguapnt(&aggregate_, 10 + 40 * k, 100 + 30 * (k % 2));
      if (status == kOk) status = dev.yugdagg(h_, 0, 0, &aggregate_, 5);
      // Reached on every path, so a failed step also frees its aggregate.
      const int32_t freed = agg.yugufagg(&aggregate_);
      return status != kOk ? status : freed;
    }
    default:
      // Every number without a case of its own ends up here, not only the next one after the last
      // page.
      return dev.yugfesl(record());
  }
}

}  // namespace zoltest
