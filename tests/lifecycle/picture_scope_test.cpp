// Which documents what a program gives for pages belongs to (page names,
// descriptions, hot spots), through the loaded module: documents in
// sequence with the nth allocation of each refused, through the host's
// picture and a device's own, each delivered document holding its own hot
// spot and no other's whatever failed before it; and documents that always
// overlap (four open at once, staggered), each holding its own, while what
// the host keeps stays bounded by the documents open at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "failure_sweep.h"
#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "text_count.h"

namespace zoltest {
namespace {

using zolhost::Device;
using zolhost::DeviceHandle;
using zolhost::Task;

class PictureScope : public ModuleFixture {
 protected:
  PictureScope() { zolhost::registry(host()).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1); }

  // The hot spot of document `k` on the page `page`.
  static zolhost::LinkArea area_of(long k, const std::string& page) {
    zolhost::LinkArea area;
    std::string error;
    const std::string text = "HREF=\"" + href_of(k) + " TITLE=\"Bar " + std::to_string(k) + "\"";
    EXPECT_TRUE(zolhost::make_link_area(page, "RECT", text, {{20, 20}, {140, 100}}, &area, &error)) << error;
    return area;
  }
  static std::string href_of(long k) { return "https://example.org/" + std::to_string(k) + "\""; }

  // Whether the document holds the hot spot and the description of
  // document `k` and no other's hot spot (of those numbered 0 to `last`).
  static ::testing::AssertionResult holds_its_own(const std::string& svg, long k) {
    if (occurrences(svg, "https://example.org/") != 1 || occurrences(svg, href_of(k)) != 1)
      return ::testing::AssertionFailure() << "hot spots other than document " << k << "'s:\n" << svg;
    if (svg.find("The page of document " + std::to_string(k) + "<") == std::string::npos)
      return ::testing::AssertionFailure() << "no description of document " << k << ":\n" << svg;
    return ::testing::AssertionSuccess();
  }

  TempFolder temp_{"zolpicturescope"};
};

// Documents in sequence on one device, each given its hot spot before its
// opening and its page name and description just before its page (through
// the host's picture, or the device's own), each armed to refuse its nth
// allocation, for every n up to one no document reaches: every document
// delivered is whole and holds its own hot spot alone, whatever document
// before it failed and where (its opening among them).
TEST_F(PictureScope, AMemoryFailureNeverGivesADocumentAnothersHotSpots) {
  constexpr int kDocuments = 4;
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the device's own picture" : "the host's picture");
    int delivered = 0, refused = 0;
    for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
      SCOPED_TRACE("allocation " + std::to_string(sweep.n()));
      Task task(&host(), "SEQ");
      Device device(task, "SVG");
      bool reached = false;
      for (int k = 1; k <= kDocuments; ++k) {
        SCOPED_TRACE("document " + std::to_string(k));
        const std::string path = temp_.file("a.svg");
        ASSERT_EQ(zolhost::set_output_path(host(), device, path), zolhost::kOk);
        sweep.arm(host());
        if (own) {
          zolhost::add_link_area(device, area_of(k, "Sales"));
        } else {
          zolhost::add_link_area(host(), area_of(k, "Sales"));
        }
        DeviceHandle* h = device.handle();
        int32_t status = dev().yuggpre(&h, nullptr, nullptr, 320, 200, 0, task.env());
        const std::string description = "The page of document " + std::to_string(k);
        if (own) {
          zolhost::set_page_name(device, "Sales");
          zolhost::set_page_description(device, description);
        } else {
          zolhost::set_page_name(host(), "Sales");
          zolhost::set_page_description(host(), description);
        }
        dev().yugeras(h);
        const int32_t drawn = dev().yugrect(h, 20, 20, 120, 80, 1);
        if (status == 0) status = drawn;
        dev().yugflsh(h);
        const int32_t ended = dev().yugfesl(device.record());
        if (status == 0) status = ended;
        sweep.disarm();
        reached = reached || sweep.reached();
        if (status != 0) {
          ++refused;
          continue;
        }
        ++delivered;
        const std::string svg = read_file(path);
        ASSERT_SVG_SOUND(svg);
        EXPECT_TRUE(holds_its_own(svg, k));
      }
      EXPECT_TRUE(pools_empty());
      if (!reached) break;
    }
    EXPECT_GT(delivered, 0);
    EXPECT_GT(refused, 0);
    EXPECT_LE(zolhost::link_areas(host()).size(), 1u) << "the host keeps what no document can take";
  }
}

// Documents that always overlap: on four devices, each opened while the
// three before it are open and ended once the three after it have begun,
// so that none begins with no other open. Each, once open, is given its
// hot spot on a page of its own name, its page name and description: each
// holds its own alone, and the host keeps no more hot spots than the
// documents open at once were given.
TEST_F(PictureScope, OverlappingDocumentsKeepTheHostsPictureBounded) {
  constexpr int kOpen = 4;
  constexpr long kDocuments = 200;
  std::vector<std::unique_ptr<Task>> tasks;
  std::vector<std::unique_ptr<Device>> devices;
  for (int d = 0; d < kOpen; ++d) {
    tasks.push_back(std::make_unique<Task>(&host(), "STAGGER"));
    devices.push_back(std::make_unique<Device>(*tasks.back(), "SVG"));
  }
  const auto path_of = [&](long k) { return temp_.file(std::string("d") + std::to_string(k % kOpen) + ".svg"); };
  size_t most_kept = 0;
  long own = 0;
  const auto finish = [&](long k) {
    Device& device = *devices[static_cast<size_t>(k % kOpen)];
    dev().yugflsh(device.handle());
    ASSERT_EQ(dev().yugfesl(device.record()), 0) << k;
    const std::string svg = read_file(path_of(k));
    ASSERT_SVG_SOUND(svg);
    EXPECT_TRUE(holds_its_own(svg, k));
    own += holds_its_own(svg, k) ? 1 : 0;
  };
  for (long k = 0; k < kDocuments; ++k) {
    if (k >= kOpen) finish(k - kOpen);
    Device& device = *devices[static_cast<size_t>(k % kOpen)];
    ASSERT_EQ(zolhost::set_output_path(host(), device, path_of(k)), zolhost::kOk);
    DeviceHandle* h = device.handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 320, 200, 0, tasks[static_cast<size_t>(k % kOpen)]->env()), 0);
    char page[16];
    std::snprintf(page, sizeof page, "P%06ld", k);
    ASSERT_EQ(zolhost::add_link_area(host(), area_of(k, page)), zolhost::kOk);
    zolhost::set_page_name(host(), page);
    zolhost::set_page_description(host(), "The page of document " + std::to_string(k));
    dev().yugeras(h);
    ASSERT_EQ(dev().yugrect(h, 20, 20, 120, 80, 1), 0);
    if (zolhost::link_areas(host()).size() > most_kept) most_kept = zolhost::link_areas(host()).size();
  }
  for (long k = kDocuments - kOpen; k < kDocuments; ++k) finish(k);
  EXPECT_EQ(own, kDocuments);
  // The documents open at once and the one that begins: a hot spot each.
  EXPECT_LE(most_kept, static_cast<size_t>(kOpen + 1));
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
