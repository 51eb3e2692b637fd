// Lifetimes in any order: a host that goes before its task and device
// (each order of the two after it) ends their open document as abandoned
// and leaves them inert; what a program then asks of the device alone
// answers as with no host, and the task's pool gives nothing. (The
// module unloaded with a document open is the installed kit's row: here
// the module stays loaded for the test program.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "host_tasks.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {
namespace {

using zolhost::Device;
using zolhost::DeviceHandle;
using zolhost::Host;
using zolhost::Task;

class LifetimeOrders : public ModuleFixture {
 protected:
  TempFolder temp_{"zolorders"};
};

TEST_F(LifetimeOrders, AHostThatGoesFirstEndsItsDocumentsAndLeavesItsTasksAndDevicesInert) {
  const struct {
    const char* name;
    bool task_before_device;  // after the host
  } cases[] = {{"the host, the device, the task", false}, {"the host, the task, the device", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_.file("a.svg");
    write_file(path, "the earlier file\n");
    auto host = std::make_unique<Host>();
    loader().enter(*host);
    host->set_echo(true);
    auto task = std::make_unique<Task>(host.get(), "ORDER");
    auto device = std::make_unique<Device>(*task, "SVG");
    ASSERT_EQ(zolhost::set_output_path(*host, *device, path), zolhost::kOk);
    DeviceHandle* h = device->handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, task->env()), 0);
    dev().yugeras(h);
    ASSERT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
    TestImage picture = TestImage::direct(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(dev().yugbime(h, &picture.record), 0);
    EXPECT_EQ(dev().yugwime(&picture.record, 0, 0, h, 100, 10, 40, 40), 0);
    EXPECT_EQ(dev().yuguime(&picture.record), 0);
    const std::string reference = device->output_reference();

    testing::internal::CaptureStderr();
    host.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ERROR: the document of the device " + reference + " (printer SVG) to " + path +
                        " was abandoned: its host went while it was open"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("It was ended as a failed end is"), std::string::npos) << said;
    EXPECT_EQ(device->record()->dcb, nullptr);
    // Inert: asked alone, the device answers as with no host; its task's
    // pool gives nothing.
    EXPECT_TRUE(device->host_gone());
    EXPECT_EQ(task->host(), nullptr);
    EXPECT_EQ(device->output_reference(), reference);
    EXPECT_FALSE(zolhost::set_page_name(*device, "Sales"));
    zolhost::LinkArea area{};
    EXPECT_EQ(zolhost::add_link_area(*device, area), zolhost::kNoHost);
    EXPECT_TRUE(zolhost::link_areas(*device).empty());
    EXPECT_EQ(zolhost::prepare_picture(*device), nullptr);
    EXPECT_EQ(zolhost::set_output_reference(*device, "OTHER"), zolhost::kNoHost);
    EXPECT_EQ(task->pool().allocate(16, zolhost::kAllocZeroed), nullptr);
    if (c.task_before_device) task.reset();
    device.reset();
    task.reset();
    EXPECT_EQ(read_file(path), "the earlier file\n");
    EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{"a.svg"});
  }
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
