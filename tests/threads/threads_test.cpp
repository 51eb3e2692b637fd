// The module and the substitute host under several threads: the module
// entered from two threads at once, each with a host of its own, and one
// host shared by a thread that draws and a thread that calls every setter a
// program has and tries to draw. Nothing crashes, every refusal is named
// kOtherThread, and the host's thread draws as if alone. The test command
// also runs these tests in a build under ThreadSanitizer (scripts/test.sh),
// where any data race fails them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binding/globals.h"
#include "host/colors.h"
#include "host/images.h"
#include "host/module.h"
#include "host/services.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_pictures.h"
#include "host_registry.h"
#include "newer_host.h"
#include "host_tasks.h"
#include "linked_module.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "test_image.h"
#include "zolhost.h"

namespace {

using namespace zolhost;

using Tables = zoltest::ModuleTables;

// One document with a named page and a hot spot; the answers of its calls
// (open, colours, rectangle, end), 0 each when it is drawn.
std::vector<int32_t> draw(Host& host, const DeviceEntryVector& dev, const std::string& path) {
  Task task(&host, "DRAW");
  Device device(task, "SVG");
  std::vector<int32_t> answers;
  answers.push_back(set_output_path(host, device, path));
  LinkArea area;
  std::string error;
  make_link_area("Sales", "RECT", "HREF=\"https://example.org/q1\"", {{10, 10}, {60, 40}}, &area, &error);
  add_link_area(host, area);
  DeviceHandle* h = device.handle();
  answers.push_back(dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()));
  set_page_name(host, "Sales");
  set_page_description(host, "Sales by quarter");
  dev.yugeras(h);
  ColorItem color{};
  color.handle = -1;
  color.red = 0x1F00;
  answers.push_back(dev.yugdlcl(h, &color, 1));
  dev.yugsclr(h, color.handle);
  answers.push_back(dev.yugrect(h, 10, 10, 50, 30, 1));
  dev.yugflsh(h);
  answers.push_back(dev.yugfesl(device.record()));
  return answers;
}

// Each of two threads makes a host of its own and enters the module with
// its anchors, again and again, while the other does the same; then each
// asks for a document. The module's entry values are read whole, and a
// host call from the thread whose host is not the newest is refused by
// name, never served half.
TEST(ModuleThreads, TwoThreadsEnterTheModuleEachWithAHostOfItsOwn) {
  const Tables& tables = zoltest::linked_module_tables();
  std::barrier entered(2);
  std::barrier answered(2);
  std::vector<int32_t> opened(2, kOk);
  const auto run = [&](int k) {
    Host host;
    registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
    entered.arrive_and_wait();
    for (int n = 0; n < 200; ++n) {
      const ModuleImageInformation* image = mcn_main(host.anchor(), host.process_anchor());
      EXPECT_NE(image, nullptr);
    }
    entered.arrive_and_wait();
    // Only one of the two hosts is the newest, and it serves one thread.
    Task task(&host, "OPEN");
    Device device(task, "SVG");
    DeviceHandle* h = device.handle();
    opened[k] = tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env());
    answered.arrive_and_wait();
    tables.dev.yugfesl(device.record());
    answered.arrive_and_wait();  // no host goes while the other thread calls
  };
  std::thread first(run, 0), second(run, 1);
  first.join();
  second.join();
  // The thread of the host made last may be served; the other is refused.
  int refused = 0;
  for (int32_t status : opened) {
    EXPECT_TRUE(status == kOk || status == kOtherThread || status == kNoHost) << status_name(status);
    refused += status == kOtherThread ? 1 : 0;
  }
  EXPECT_GE(refused, 1);
}

// One host, its thread drawing; another thread calls every setter a
// program has, and tries to draw, the whole time: each call is refused
// with kOtherThread and changes nothing, and every document of the host's
// thread is whole.
TEST(ModuleThreads, AHostSharedByThreadsRefusesEveryOtherThreadsCall) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolthreads");
  Host host;
  registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
  mcn_main(host.anchor(), host.process_anchor());
  Task task(&host, "OTHER");
  Device device(task, "SVG");
  std::atomic<bool> drawn{false};
  std::vector<int32_t> answers;
  std::thread other([&] {
    LinkArea area;
    std::string error;
    make_link_area("Sales", "RECT", "HREF=\"https://example.org/other\"", {{0, 0}, {9, 9}}, &area, &error);
    do {
      answers = {add_link_area(host, area),
                 clear_link_areas(host),
                 set_link_area_passes(host, LinkAreaPasses::kPictureAreas),
                 set_number_option(host, 4242, 1),
                 set_text_option(host, 4209, "/nowhere"),
                 clear_option(host, 4209),
                 set_switch(host, "GENERIC", true),
                 set_output_path(host, device, folder.file("other.svg")),
                 set_file_path(host, "OTHER", folder.file("other.svg")),
                 set_output_reference(device, "OTHER"),
                 set_temporary_suffix(host, ".other"),
                 set_output_flags(host, device, 2),
                 add_link_area(device, area),
                 clear_link_areas(device)};
      EXPECT_FALSE(set_page_name(host, "Other"));
      EXPECT_FALSE(set_page_description(host, "Another thread's"));
      EXPECT_EQ(prepare_picture(host), nullptr);
      EXPECT_FALSE(set_page_name(device, "Other"));
      EXPECT_FALSE(set_page_description(device, "Another thread's"));
      EXPECT_EQ(prepare_picture(device), nullptr);
      registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 0);
      print_options(host).paper = "A3";
      host.set_text_option("OTHER", "value");
      DeviceHandle* h = device.handle();
      answers.push_back(tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()));
    } while (!drawn.load());
  });
  std::string first;
  for (int k = 0; k < 10; ++k) {
    const std::string path = folder.file(std::string("a") + std::to_string(k) + ".svg");
    for (int32_t status : draw(host, tables.dev, path)) EXPECT_EQ(status, kOk) << status_name(status);
    const std::string svg = zoltest::read_file(path);
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find("https://example.org/q1"), std::string::npos);
    EXPECT_EQ(svg.find("https://example.org/other"), std::string::npos);
    EXPECT_NE(svg.find("Sales by quarter"), std::string::npos);
  }
  drawn.store(true);
  other.join();
  for (int32_t status : answers) EXPECT_EQ(status, kOtherThread) << status_name(status);
  EXPECT_EQ(host.text_option("OTHER"), nullptr);
  EXPECT_EQ(print_options(host).paper, "Letter");
  EXPECT_EQ(device.record()->picture_library, nullptr);
  EXPECT_TRUE(host.pools_with_blocks().empty());
}

using zoltest::NewerHost;

// The host's registry query, counting its calls and making a newer host
// right after the call numbered `newer_after` has been served.
yaaqval_fn* g_registry_query = nullptr;
int g_query_calls = 0;
int g_newer_after = 0;
std::unique_ptr<NewerHost> g_newer;

int32_t query_then_newer(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length, int32_t* type,
                         void* buffer, int32_t* length, int32_t flags, int32_t zero) {
  const int32_t answer = g_registry_query(task, key, name, name_length, type, buffer, length, flags, zero);
  if (++g_query_calls == g_newer_after) g_newer = std::make_unique<NewerHost>();
  return answer;
}

// Puts `hook` in place of the host's registry query and answers how many
// queries a whole document drawn then makes (the hook makes no newer host
// while its trigger is 0).
int hooked_queries(Host& host, const Tables& tables, void* hook, const std::string& path) {
  g_registry_query = reinterpret_cast<yaaqval_fn*>(host.service(kService_yaaqval));
  host.set_service(kService_yaaqval, hook);
  g_query_calls = 0;
  for (int32_t status : draw(host, tables.dev, path)) EXPECT_EQ(status, kOk);
  return g_query_calls;
}

// A host stops being the newest in the middle of an opening, after each
// registry query in turn: whatever host call is refused first (a status, a
// pool's null block, the font engine's memory), the opening answers
// kOtherThread, and once the newer host is gone the host draws whole again.
TEST(ModuleThreads, ARefusalBegunInsideAnOpeningIsNamedKOtherThread) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolrefusal");
  Host host;
  mcn_main(host.anchor(), host.process_anchor());
  g_newer_after = 0;
  const int queries =
      hooked_queries(host, tables, reinterpret_cast<void*>(&query_then_newer), folder.file("counted.svg"));
  ASSERT_GE(queries, 2);
  testing::internal::CaptureStderr();
  for (int k = 1; k <= queries; ++k) {
    SCOPED_TRACE("newer host after query " + std::to_string(k));
    g_query_calls = 0;
    g_newer_after = k;
    {
      Task task(&host, "OPEN");
      Device device(task, "SVG");
      ASSERT_EQ(set_output_path(host, device, folder.file("refused.svg")), kOk);
      DeviceHandle* h = device.handle();
      const int32_t opened = tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env());
      ASSERT_NE(g_newer, nullptr);
      EXPECT_EQ(opened, kOtherThread) << status_name(opened);
      // A rectangle on the device the host no longer serves: refused at
      // the door, by name.
      EXPECT_EQ(tables.dev.yugrect(h, 10, 10, 50, 30, 1), kOtherThread);
      g_newer.reset();
      tables.dev.yugfesl(device.record());
      EXPECT_EQ(task.pool().live_blocks(), 0);
      for (const auto& [name, blocks] : host.pools_with_blocks()) ADD_FAILURE() << name << " keeps " << blocks;
    }
    g_newer_after = 0;
    const std::string path = folder.file("after" + std::to_string(k) + ".svg");
    for (int32_t status : draw(host, tables.dev, path)) EXPECT_EQ(status, kOk) << status_name(status);
    EXPECT_SVG_SOUND(zoltest::read_file(path));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("(status 0x80003004)"), std::string::npos) << said;
}

// The registry query of the test below: after the call numbered
// `passing_after`, a newer host comes and goes inside it. While it lives,
// an allocation of the opening's pool is refused (as the module's next
// host call would be); the pool's next allocation then fails, as one that
// the refusal left without its block would.
int g_passing_after = 0;
int32_t query_with_passing_newer(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length,
                                 int32_t* type, void* buffer, int32_t* length, int32_t flags, int32_t zero) {
  const int32_t answer = g_registry_query(task, key, name, name_length, type, buffer, length, flags, zero);
  if (++g_query_calls == g_passing_after) {
    {
      NewerHost newer;
      EXPECT_EQ(task->pool->allocate(task->pool, 16, kAllocZeroed), nullptr);
    }
    Host::current().fail_any_allocation(1);
  }
  return answer;
}

// A refusal that begins and ends inside one entry: the opening fails after
// the newer host is gone again, and still answers kOtherThread, not the
// memory failure; the host's thread then draws whole.
TEST(ModuleThreads, ARefusalOverBeforeTheEntryEndsIsNamedKOtherThread) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolrefusal");
  Host host;
  mcn_main(host.anchor(), host.process_anchor());
  g_passing_after = 0;
  const int queries =
      hooked_queries(host, tables, reinterpret_cast<void*>(&query_with_passing_newer), folder.file("counted.svg"));
  testing::internal::CaptureStderr();
  for (int k : {1, queries / 2, queries}) {
    SCOPED_TRACE("a newer host inside query " + std::to_string(k));
    g_query_calls = 0;
    g_passing_after = k;
    {
      Task task(&host, "OPEN");
      Device device(task, "SVG");
      ASSERT_EQ(set_output_path(host, device, folder.file("refused.svg")), kOk);
      DeviceHandle* h = device.handle();
      const int32_t opened = tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env());
      EXPECT_EQ(std::string(status_name(opened)), status_name(kOtherThread));
      EXPECT_FALSE(host.allocation_failure_pending());
      if (opened == kOk) tables.dev.yugfesl(device.record());
    }
    g_passing_after = 0;
    const std::string path = folder.file("after" + std::to_string(k) + ".svg");
    for (int32_t status : draw(host, tables.dev, path)) EXPECT_EQ(status, kOk) << status_name(status);
    EXPECT_SVG_SOUND(zoltest::read_file(path));
  }
  testing::internal::GetCapturedStderr();
}

// A refusal is noted on the devices of every host that serves the refused
// thread, and on no device of a host serving another thread.
TEST(ModuleThreads, ARefusalIsNotedOnTheRefusedThreadsDevices) {
  Host host;
  Task task(&host, "MINE");
  Device mine(task, "SVG");
  Device second(task, "SVG");
  std::latch made(1), asked(1);
  int32_t theirs = -1;
  std::thread other([&] {
    Host newer;
    Task other_task(&newer, "THEIRS");
    Device device(other_task, "SVG");
    made.count_down();
    asked.wait();
    theirs = std::atomic_ref<int32_t>(device.record()->refusal).load();
  });
  made.wait();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Host::refusal("a test's call"), kOtherThread);
  testing::internal::GetCapturedStderr();
  asked.count_down();
  other.join();
  EXPECT_EQ(std::atomic_ref<int32_t>(mine.record()->refusal).load(), kOtherThread);
  EXPECT_EQ(std::atomic_ref<int32_t>(second.record()->refusal).load(), kOtherThread);
  EXPECT_EQ(theirs, 0);
}

// A host stops being the newest between the calls of an open document: an
// image is refused with kOtherThread at the door, and so is the document
// to its end (it lacks the image): once the newer host is gone its
// entries answer kOtherThread, and its end delivers nothing.
TEST(ModuleThreads, ARefusalInsideAnOpenDocumentIsNamedKOtherThread) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolrefusal");
  Host host;
  mcn_main(host.anchor(), host.process_anchor());
  Task task(&host, "OPEN");
  Device device(task, "SVG");
  ASSERT_EQ(set_output_path(host, device, folder.file("a.svg")), kOk);
  DeviceHandle* h = device.handle();
  ASSERT_EQ(tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()), kOk);
  tables.dev.yugeras(h);
  zoltest::TestImage picture = zoltest::TestImage::direct(2, 2, 3, std::vector<uint8_t>(12, 0x80));
  ImageRecord& image = picture.record;
  testing::internal::CaptureStderr();
  {
    NewerHost newer;
    int32_t status = tables.dev.yugbime(h, &image);
    if (status == kOk) status = tables.dev.yugwime(&image, 0, 0, h, 20, 20, 40, 40);
    EXPECT_EQ(status, kOtherThread) << status_name(status);
    tables.dev.yuguime(&image);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tables.dev.yugrect(h, 10, 10, 50, 30, 1), kOtherThread);
  tables.dev.yugflsh(h);
  EXPECT_EQ(tables.dev.yugfesl(device.record()), kOtherThread);
  EXPECT_EQ(device.record()->dcb, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.file("a.svg")));
  EXPECT_EQ(task.pool().live_blocks(), 0);
}

// The font engine's pool with its allocation routine replaced: a newer
// host (on a thread of its own) lives while the engine asks for the blocks
// numbered `g_window_from` and the next, and is gone again after them.
PoolAllocate g_engine_allocate = nullptr;
int g_engine_calls = 0;
int g_window_from = 0;
std::unique_ptr<NewerHost> g_window_host;

void* allocate_in_window(PoolObject* pool, int64_t size, int32_t flags) {
  ++g_engine_calls;
  if (g_engine_calls == g_window_from) g_window_host = std::make_unique<NewerHost>();
  void* block = g_engine_allocate(pool, size, flags);
  if (g_engine_calls == g_window_from + 1) g_window_host.reset();
  return block;
}

// The host's registry query, putting allocate_in_window in place once the
// engine's pool is made.
int32_t query_then_engine_window(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length,
                                 int32_t* type, void* buffer, int32_t* length, int32_t flags, int32_t zero) {
  const int32_t answer = g_registry_query(task, key, name, name_length, type, buffer, length, flags, zero);
  for (const auto& pool : Host::current().named_pools()) {
    PoolObject* object = pool->object();
    if (object->named_allocate == &allocate_in_window) continue;
    g_engine_allocate = object->named_allocate;
    object->allocate = object->named_allocate = &allocate_in_window;
  }
  return answer;
}

// Another thread's host comes and goes while the font engine is at work
// (loading the faces and glyphs of an opening), around each of its blocks
// in turn: the engine's pool gives its blocks on its own host's thread all
// the same (a refused block in the middle of the engine's work can leave
// its records half made, and a later glyph load crashed), so the opening is
// whole or refused by name, and the host draws whole afterwards.
TEST(ModuleThreads, AnotherThreadsHostInTheMiddleOfTheFontEngineIsNoCrash) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolengine");
  Host host;
  mcn_main(host.anchor(), host.process_anchor());
  g_window_from = 0;
  g_engine_calls = 0;
  hooked_queries(host, tables, reinterpret_cast<void*>(&query_then_engine_window), folder.file("counted.svg"));
  const int blocks = g_engine_calls;
  ASSERT_GT(blocks, 2);
  testing::internal::CaptureStderr();
  for (int k = 1; k < blocks; ++k) {
    SCOPED_TRACE("another thread's host around the engine's block " + std::to_string(k));
    g_engine_calls = 0;
    g_window_from = k;
    {
      Task task(&host, "OPEN");
      Device device(task, "SVG");
      ASSERT_EQ(set_output_path(host, device, folder.file("window.svg")), kOk);
      DeviceHandle* h = device.handle();
      const int32_t opened = tables.dev.yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env());
      g_window_host.reset();
      EXPECT_TRUE(opened == kOk || opened == kOtherThread) << status_name(opened);
      tables.dev.yugfesl(device.record());
    }
    g_window_from = 0;
    const std::string path = folder.file("after.svg");
    for (int32_t status : draw(host, tables.dev, path)) EXPECT_EQ(status, kOk) << status_name(status);
    EXPECT_SVG_SOUND(zoltest::read_file(path));
  }
  testing::internal::GetCapturedStderr();
}

// A host per thread: several threads each make a host of their own, enter
// the module with its anchors and draw documents, again and again, while
// another thread makes and destroys hosts the whole time. Only the newest
// host serves, so each document is whole (as drawn alone) or refused by
// name; nothing races (the test command runs this under ThreadSanitizer,
// which would also see two hosts' first file use number them alike).
TEST(ModuleThreads, AHostPerThreadDrawsWholeOrIsRefusedByName) {
  const Tables& tables = zoltest::linked_module_tables();
  zoltest::TempFolder folder("zolhostper");
  std::string alone;
  {
    Host host;
    mcn_main(host.anchor(), host.process_anchor());
    for (int32_t status : draw(host, tables.dev, folder.file("alone.svg"))) ASSERT_EQ(status, kOk);
    alone = zoltest::read_file(folder.file("alone.svg"));
  }
  constexpr int kThreads = 3;
  constexpr int kHosts = 6;
  std::atomic<bool> done{false};
  std::vector<std::vector<int32_t>> answers(kThreads);
  const auto drawer = [&](int k) {
    for (int made = 0; made < kHosts; ++made) {
      Host host;
      mcn_main(host.anchor(), host.process_anchor());
      for (int n = 0; n < 3; ++n) {
        const std::string path = folder.file(std::to_string(k) + "-" + std::to_string(made) + "-" + std::to_string(n));
        const std::vector<int32_t> drawn = draw(host, tables.dev, path + ".svg");
        answers[k].insert(answers[k].end(), drawn.begin(), drawn.end());
        if (std::all_of(drawn.begin(), drawn.end(), [](int32_t status) { return status == kOk; })) {
          EXPECT_EQ(zoltest::read_file(path + ".svg"), alone);
        }
      }
    }
  };
  std::thread passing([&] {
    while (!done.load()) {
      {
        Host host;
        mcn_main(host.anchor(), host.process_anchor());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  testing::internal::CaptureStderr();
  std::vector<std::thread> drawers;
  for (int k = 0; k < kThreads; ++k) drawers.emplace_back(drawer, k);
  for (std::thread& t : drawers) t.join();
  done.store(true);
  passing.join();
  testing::internal::GetCapturedStderr();
  for (const std::vector<int32_t>& statuses : answers)
    for (int32_t status : statuses)
      EXPECT_TRUE(status == kOk || status == kOtherThread || status == kHostNotCurrent || status == kNoDocument)
          << status_name(status);
}

}  // namespace
