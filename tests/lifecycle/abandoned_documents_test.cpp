// Documents a program leaves open, through the loaded module: a device or
// task that goes with its document open (a program's exception unwinding
// them) has the host end the document as a failed end is, beside another
// open document too; a host that goes ends its open documents; a
// document's tie to the host is let go at its end; a destination is fixed
// while its document is open.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fixtures.h"
#include "host/status.h"
#include "host_control_blocks.h"
#include "host_files.h"
#include "host_registry.h"
#include "processes.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "test_image.h"
#include "writer/svg_dcb.h"

namespace zoltest {
namespace {

using zolhost::Device;
using zolhost::DeviceHandle;
using zolhost::Task;

class AbandonedDocuments : public ModuleFixture {
 protected:
  // A task and a device of the host, their document drawn a step at a time.
  struct Drawing {
    Drawing(zolhost::Host& host, const std::string& name) : task(std::make_unique<Task>(&host, name)) {
      device = std::make_unique<Device>(*task, "SVG");
    }
    std::unique_ptr<Task> task;
    std::unique_ptr<Device> device;
  };

  // Opens the drawing's document to `path` and draws a rectangle; with
  // `image`, an image too (held beside the path until the end).
  void open(Drawing& d, const std::string& path, bool image) {
    ASSERT_EQ(zolhost::set_output_path(host(), *d.device, path), zolhost::kOk);
    DeviceHandle* h = d.device->handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, d.task->env()), 0);
    dev().yugeras(h);
    ASSERT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
    if (!image) return;
    TestImage picture = TestImage::direct(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(dev().yugbime(h, &picture.record), 0);
    EXPECT_EQ(dev().yugwime(&picture.record, 0, 0, h, 100, 10, 40, 40), 0);
    EXPECT_EQ(dev().yuguime(&picture.record), 0);
  }

  // Nothing of an abandoned document is left with the host.
  ::testing::AssertionResult nothing_left() {
    if (zolhost::open_file_count(host()) != 0) return ::testing::AssertionFailure() << "a file is still open";
    if (zolhost::temporary_file_count(host()) != 0) return ::testing::AssertionFailure() << "a temporary file is left";
    if (zolhost::held_file_count(host()) != 0) return ::testing::AssertionFailure() << "an image is still held";
    if (!host().named_pools().empty()) return ::testing::AssertionFailure() << "a named pool is left";
    return pools_empty();
  }

  TempFolder temp_{"zolabandon"};
};

// The device, or the task before its device, goes with the document open,
// after the opening or after an image: nothing is delivered, the earlier
// file stays, nothing is left, and the log names the document and why.
TEST_F(AbandonedDocuments, ADeviceOrTaskThatGoesEndsItsDocumentAsAFailedEnd) {
  for (const bool task_first : {false, true}) {
    for (const bool image : {false, true}) {
      SCOPED_TRACE(std::string(task_first ? "the task goes" : "the device goes") + (image ? ", an image" : ""));
      const std::string path = temp_.file("a.svg");
      write_file(path, "the earlier file\n");
      Drawing d(host(), "LEFT");
      open(d, path, image);
      const std::string reference = d.device->output_reference();
      if (task_first) d.task.reset();
      d.device.reset();
      d.task.reset();
      EXPECT_TRUE(nothing_left());
      EXPECT_EQ(read_file(path), "the earlier file\n");
      EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{"a.svg"});
      ASSERT_FALSE(host().log().empty());
      EXPECT_EQ(host().log().back().rfind("ERROR: the document of the device " + reference + " (printer SVG) to " +
                                              path + " was abandoned: " +
                                              (task_first ? "its task went" : "its device went") +
                                              " while it was open",
                                          0),
                0u)
          << host().log().back();
    }
  }
}

// A document abandoned while another is open takes only its own images
// with it: the other ends whole, its image delivered beside it.
TEST_F(AbandonedDocuments, ADocumentAbandonedBesideAnotherLeavesTheOtherWhole) {
  Drawing a(host(), "A");
  Drawing b(host(), "B");
  open(a, temp_.file("a.svg"), true);
  open(b, temp_.file("b.svg"), true);
  a.device.reset();
  DeviceHandle* h = b.device->handle();
  dev().yugflsh(h);
  ASSERT_EQ(dev().yugfesl(b.device->record()), 0);
  EXPECT_EQ(names_in(temp_.path()), (std::vector<std::string>{"b.svg", "b_1.png"}));
  const std::string svg = read_file(temp_.file("b.svg"));
  EXPECT_SVG_SOUND(svg);
  EXPECT_NE(svg.find("xlink:href=\"b_1.png\""), std::string::npos);
  EXPECT_TRUE(nothing_left());
}

// A host that goes with a document open (its task and device left to the
// program, which must not drop them after it) ends the document first:
// in a child process, whose host's log goes to standard error.
TEST_F(AbandonedDocuments, AHostThatGoesEndsItsOpenDocuments) {
  const std::string path = temp_.file("a.svg");
  const std::string said = temp_.file("said");
  write_file(path, "the earlier file\n");
  const int status = in_child([&] {
    if (std::freopen(said.c_str(), "w", stderr) == nullptr) return 2;
    auto* host = new zolhost::Host();
    host->set_echo(true);
    auto* task = new Task(host, "LEFT");
    auto* device = new Device(*task, "SVG");
    zolhost::set_output_path(*host, *device, path);
    DeviceHandle* h = device->handle();
    if (dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, task->env()) != 0) return 3;
    dev().yugeras(h);
    dev().yugrect(h, 10, 10, 50, 30, 1);
    const std::string temporary = zolhost::temporary_directory(*host);
    if (zolhost::temporary_file_count(*host) != 1) return 4;
    delete host;
    std::fflush(stderr);
    // The task and the device are never used again.
    return names_in(temporary).empty() && device->record()->dcb == nullptr ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(path), "the earlier file\n");
  const std::string log = read_file(said);
  EXPECT_NE(log.find("ERROR: the document of the device #O000001 (printer SVG) to " + path +
                     " was abandoned: its host went while it was open"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("It was ended as a failed end is"), std::string::npos) << log;
}

// A document's tie to the host goes with its end: documents one after
// another reuse one slot and one registration.
TEST_F(AbandonedDocuments, ADocumentsTieGoesWithItsEnd) {
  Drawing d(host(), "TIED");
  int32_t slot = -1;
  size_t registrations = 0;
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    open(d, temp_.file("a.svg"), false);
    const auto* dcb = static_cast<const zolpdsvg::SvgDCB*>(d.device->record()->dcb);
    ASSERT_NE(dcb->tie_anchor, nullptr);
    if (k == 0) {
      slot = dcb->tie_slot;
      registrations = host().control_blocks().registrations();
    }
    EXPECT_EQ(dcb->tie_slot, slot);
    EXPECT_EQ(host().control_blocks().record(dcb->tie_anchor, slot), d.device->record());
    EXPECT_EQ(host().control_blocks().registrations(), registrations);
    ASSERT_EQ(dev().yugfesl(d.device->record()), 0);
  }
  // Ended, nothing is left to end when the device goes.
  const size_t lines = host().log().size();
  d.device.reset();
  EXPECT_EQ(host().log().size(), lines);
}

// While its document is open, a device's destination is fixed: another
// path or reference is refused, nothing changed; the same path is taken;
// after the end each is taken for the next document.
TEST_F(AbandonedDocuments, ADestinationIsFixedWhileItsDocumentIsOpen) {
  Drawing d(host(), "FIXED");
  const std::string one = temp_.file("one.svg");
  const std::string two = temp_.file("two.svg");
  open(d, one, true);
  const std::string reference = d.device->output_reference();
  EXPECT_EQ(zolhost::set_output_path(host(), *d.device, one), zolhost::kOk);
  EXPECT_EQ(zolhost::set_output_path(host(), *d.device, two), zolhost::kDocumentOpen);
  EXPECT_EQ(zolhost::set_file_path(host(), reference, two), zolhost::kDocumentOpen);
  EXPECT_EQ(zolhost::set_output_reference(*d.device, "OTHER"), zolhost::kDocumentOpen);
  EXPECT_EQ(d.device->output_reference(), reference);
  EXPECT_EQ(zolhost::output_path(host(), reference.data()), one);
  ASSERT_EQ(dev().yugfesl(d.device->record()), 0);
  EXPECT_EQ(names_in(temp_.path()), (std::vector<std::string>{"one.svg", "one_1.png"}));
  EXPECT_EQ(zolhost::set_output_reference(*d.device, "OTHER"), zolhost::kOk);
  EXPECT_EQ(zolhost::set_output_path(host(), *d.device, two), zolhost::kOk);
  EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace zoltest
