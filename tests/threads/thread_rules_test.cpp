// The one-thread rule where a program calls the host itself: a command run
// for the host, the host's question whether a destination's document is
// open, and the scratch pool a refused thread is handed. From another
// thread each is refused (or answers nothing of the host's) while the
// host's thread draws on; under ThreadSanitizer (scripts/test.sh) no data
// race is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "binding/globals.h"
#include "host/colors.h"
#include "host/module.h"
#include "host/status.h"
#include "host_files.h"
#include "host_tasks.h"
#include "linked_module.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using namespace zolhost;

using zoltest::ModuleTables;

// A document of a rectangle on `device`, its calls' answers summed (0 when
// each answered 0).
int32_t draw(Host& host, const DeviceEntryVector& dev, Task& task, Device& device, const std::string& path) {
  int32_t failures = set_output_path(host, device, path) != kOk ? 1 : 0;
  DeviceHandle* h = device.handle();
  failures += dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()) != 0 ? 1 : 0;
  dev.yugeras(h);
  ColorItem color{};
  color.handle = -1;
  color.red = 0x1F00;
  failures += dev.yugdlcl(h, &color, 1) != 0 ? 1 : 0;
  dev.yugsclr(h, color.handle);
  failures += dev.yugrect(h, 10, 10, 50, 30, 1) != 0 ? 1 : 0;
  dev.yugflsh(h);
  failures += dev.yugfesl(device.record()) != 0 ? 1 : 0;
  return failures;
}

// Another thread's command is not run for the host: kOtherThread, nothing
// noted, the program not started; the host's own thread runs it.
TEST(ThreadRules, AnotherThreadsCommandIsRefused) {
  zoltest::TempFolder temp("zolrules");
  Host host;
  const std::string made = temp.file("made");
  int32_t status = kOk, result = -1, on_file = kOk;
  testing::internal::CaptureStderr();
  std::thread([&] {
    status = run_command(host, "touch " + made, &result);
    on_file = run_command_on_file(host, "touch %s", made, nullptr);
  }).join();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kOtherThread);
  EXPECT_EQ(on_file, kOtherThread);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(commands_run(host).empty());
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_NE(said.find("zolhost: run_command was refused (status 0x80003004)"), std::string::npos) << said;

  EXPECT_EQ(run_command(host, "touch " + made, &result), kOk);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::exists(made));
  ASSERT_EQ(commands_run(host).size(), 1u);
}

// While the host's thread draws documents, another thread asking whether
// their destination's document is open is told no (nothing of the host's
// is read there), and the documents come out whole.
TEST(ThreadRules, AnotherThreadAskingWhetherADocumentIsOpenReadsNothing) {
  zoltest::TempFolder temp("zolrules");
  const ModuleTables& t = zoltest::linked_module_tables();
  Host host;
  mcn_main(host.anchor(), host.process_anchor());
  Task task(&host, "MAIN");
  Device device(task, "SVG");
  const std::string reference = device.output_reference();
  std::atomic<bool> done{false};
  std::atomic<int> told_open{0};
  testing::internal::CaptureStderr();
  std::thread asker([&] {
    while (!done.load()) told_open += host.document_open_for(reference.data()) ? 1 : 0;
  });
  int32_t failures = 0;
  for (int k = 0; k < 20; ++k) failures += draw(host, t.dev, task, device, temp.file("a.svg"));
  done = true;
  asker.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(told_open.load(), 0);
  EXPECT_SVG_SOUND(zoltest::read_file(temp.file("a.svg")));
  // On its own thread the host answers.
  DeviceHandle* h = device.handle();
  ASSERT_EQ(t.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()), 0);
  EXPECT_TRUE(host.document_open_for(reference.data()));
  EXPECT_EQ(t.dev.yugfesl(device.record()), zolhost::kNothingDrawn);
}

// Threads the host does not serve are each handed a scratch pool of the
// absent host: two of them allocating at once share nothing (the absent
// host's figures among them), and nothing of the host's is counted.
TEST(ThreadRules, ScratchPoolsOfRefusedThreadsShareNothing) {
  Host host;
  const int64_t counted = host.total_allocations();
  std::atomic<int> given{0};
  testing::internal::CaptureStderr();
  {
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
      workers.emplace_back([&] {
        Pool& pool = host.general_pool();
        for (int i = 0; i < 2000; ++i) {
          void* block = pool.allocate(32, kAllocZeroed);
          if (block != nullptr) ++given;
          pool.release(block);
        }
      });
    for (std::thread& w : workers) w.join();
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(given.load(), 4000);
  EXPECT_EQ(host.total_allocations(), counted);
}

}  // namespace
