// The door every entry passes (driver/document/entry_door.h), across
// threads and hosts, on a document of two pages drawn in steps by the
// test's thread: every slot of both vectors called from another thread
// (once between two steps, or again and again the whole time) is refused
// by name and changes nothing, so the document is byte for byte the one
// drawn alone; on a device with no document too. Another thread's host
// alive over a window of steps, or the host handed to another thread for a
// step and taken back: the document is whole, or refused by name to its
// end with the earlier file kept. The test command also runs these under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binding/globals.h"
#include "door_taken_away.h"
#include "foreign_calls.h"
#include "host/module.h"
#include "host/status.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "linked_module.h"
#include "newer_host.h"
#include "step_document.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using namespace zolhost;
using zoltest::linked_module_tables;
using zoltest::NewerHost;
using zoltest::Slot;
using zoltest::Target;
using zoltest::answered_right;
namespace fs = std::filesystem;

void set_up(Host& host) {
  mcn_main(host.anchor(), host.process_anchor());
  registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
}

// The document (step_document.h): two pages, each named, described and
// with a hot spot (the host's calls), three colours, a registry font,
// rectangles, a styled line, text with markup characters, a 24-bit image
// and an aggregate; drawn in steps, each a few entries, so that other
// calls can come between them.
using Document = zoltest::StepDocument;

// What a document drawn alone is, in a folder of its own: its bytes and
// its image's.
struct Drawn {
  std::string svg;
  std::string png;
};
Drawn read_drawn(const std::string& folder) {
  Drawn d;
  if (fs::exists(folder + "/a.svg")) d.svg = zoltest::read_file(folder + "/a.svg");
  if (fs::exists(folder + "/a_1.png")) d.png = zoltest::read_file(folder + "/a_1.png");
  return d;
}

const Drawn& alone() {
  static const Drawn drawn = [] {
    zoltest::TempFolder folder("zoldooralone");
    Host host;
    set_up(host);
    Document document(host, linked_module_tables(), folder.file("a.svg"));
    for (int n = 0; n < Document::kSteps; ++n) EXPECT_EQ(document.step(n), kOk) << "step " << n;
    return read_drawn(folder.path());
  }();
  return drawn;
}

// The calls of the test's thread: each step's answer, 0 each; then the
// document as drawn alone, and every host pool empty.
void expect_alone(Host& host, Document& document, const std::vector<int32_t>& answers, const std::string& folder) {
  for (size_t n = 0; n < answers.size(); ++n) EXPECT_EQ(answers[n], kOk) << "step " << n << " " << status_name(answers[n]);
  const Drawn drawn = read_drawn(folder);
  EXPECT_SVG_SOUND(drawn.svg);
  EXPECT_EQ(drawn.svg, alone().svg);
  EXPECT_EQ(drawn.png, alone().png);
  EXPECT_EQ(document.record()->dcb, nullptr);
  for (const auto& [name, blocks] : host.pools_with_blocks()) ADD_FAILURE() << name << " keeps " << blocks;
}

// Every slot from another thread, once between two steps of the document
// (the page's drawing begun: a font, colours and the first page's
// rectangle given), and the device record unchanged by it; then again and
// again while the test's thread draws the whole document. Each call is
// refused by name (an address entry answers its address, and changes
// nothing), and the document is the one drawn alone.
// So too on a host without the door, in each way a host can lack it: the
// module's own rule (the thread that opened the document) refuses them.
TEST(EntryDoor, EveryEntryFromAnotherThreadIsRefusedByNameAndChangesNothing) {
  ASSERT_FALSE(alone().svg.empty());
  testing::internal::CaptureStderr();
  int n = 0;
  for (const zoltest::DoorMode mode : zoltest::kDoorModes)
  for (const Slot& slot : zoltest::slots(linked_module_tables())) {
    for (const bool looping : {false, true}) {
      SCOPED_TRACE(std::string(slot.name) + (looping ? ", looping, " : ", once, ") + door_mode_name(mode));
      zoltest::TempFolder folder("zoldoor");
      Host host;
      set_up(host);
      const zoltest::DoorTakenAway door(host, mode);
      Document document(host, linked_module_tables(), folder.file("a.svg"));
      std::vector<int32_t> answers;
      std::atomic<bool> drawn{false};
      std::vector<int64_t> theirs;
      std::unique_ptr<Target> target;
      std::thread other;
      if (looping) {
        answers.push_back(document.step(0));
        target = std::make_unique<Target>(host, document, &linked_module_tables().agg);
        other = std::thread([&] {
          do theirs.push_back(slot.call(*target));
          while (!drawn.load());
        });
      }
      for (int step = looping ? 1 : 0; step < Document::kSteps; ++step) {
        // Without the door, what the module knows of threads is the
        // document's: once it ends, nothing refuses another thread's entry
        // (it may open a document of its own), so the calls stop there.
        if (step == Document::kSteps - 1 && mode != zoltest::DoorMode::kTheHostsDoor) {
          drawn.store(true);
          if (other.joinable()) other.join();
        }
        if (!looping && step == 5) {
          target = std::make_unique<Target>(host, document, &linked_module_tables().agg);
          const DeviceRecord before = *document.record();
          std::thread([&] { theirs.push_back(slot.call(*target)); }).join();
          EXPECT_EQ(std::memcmp(&before, document.record(), sizeof before), 0) << "the device record changed";
        }
        answers.push_back(document.step(step));
      }
      drawn.store(true);
      if (other.joinable()) other.join();
      ASSERT_FALSE(theirs.empty());
      for (int64_t answer : theirs) ASSERT_TRUE(answered_right(slot, *target, answer));
      expect_alone(host, document, answers, folder.path());
      ++n;
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 4 * 2 * (51 + 7));
}

// Every slot from another thread on a device that has no document open:
// refused by name, the device record unchanged; the device's document
// opened afterwards is the one drawn alone.
TEST(EntryDoor, EveryEntryOnADeviceWithoutADocumentIsRefusedByName) {
  testing::internal::CaptureStderr();
  zoltest::TempFolder folder("zoldoor");
  Host host;
  set_up(host);
  Document document(host, linked_module_tables(), folder.file("a.svg"));
  Target target(host, document, &linked_module_tables().agg);
  const DeviceRecord before = *document.record();
  std::vector<std::pair<const Slot*, int64_t>> theirs;
  const std::vector<Slot> all = zoltest::slots(linked_module_tables());
  std::thread([&] {
    for (const Slot& slot : all) theirs.emplace_back(&slot, slot.call(target));
  }).join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::memcmp(&before, document.record(), sizeof before), 0) << "the device record changed";
  ASSERT_EQ(theirs.size(), all.size());
  for (const auto& [slot, answer] : theirs) EXPECT_TRUE(answered_right(*slot, target, answer));
  std::vector<int32_t> answers;
  for (int step = 0; step < Document::kSteps; ++step) answers.push_back(document.step(step));
  expect_alone(host, document, answers, folder.path());
}


// Draws the document, with `around(step, before)` called before and after
// each step, into a destination that holds an earlier file; then holds it
// to the rule: whole (every answer 0, the document drawn alone), or
// refused by name (the first failure a refusal, the end's answer one too,
// or no document left by a refused opening) with the earlier file kept
// and nothing else written. Answers whether it was refused.
bool whole_or_refused(const std::function<void(Host&, int, bool)>& around) {
  zoltest::TempFolder folder("zoldoor");
  const std::string path = folder.file("a.svg");
  zoltest::write_file(path, "the earlier file");
  Host host;
  set_up(host);
  std::vector<int32_t> answers;
  {
    Document document(host, linked_module_tables(), path);
    for (int step = 0; step < Document::kSteps; ++step) {
      around(host, step, true);
      answers.push_back(document.step(step));
      around(host, step, false);
    }
    // An end refused while the host served no one on this thread left the
    // document open: it ends now, refused to its end.
    if (document.record()->dcb != nullptr) answers.push_back(linked_module_tables().dev.yugfesl(document.record()));
    EXPECT_EQ(document.record()->dcb, nullptr);
  }
  bool refused = false;
  for (int32_t a : answers) refused = refused || a != kOk;
  if (!refused) {
    const Drawn drawn = read_drawn(folder.path());
    EXPECT_SVG_SOUND(drawn.svg);
    EXPECT_EQ(drawn.svg, alone().svg);
    EXPECT_EQ(drawn.png, alone().png);
  } else {
    int32_t first = kOk;
    for (int32_t a : answers)
      if (first == kOk) first = a;
    EXPECT_TRUE(first == kOtherThread || first == kHostNotCurrent) << status_name(first);
    const int32_t end = answers.back();
    // A refused opening leaves no document to end.
    EXPECT_TRUE(end == kOtherThread || end == kHostNotCurrent || (answers[0] != kOk && end == kNoDocument))
        << status_name(end);
    for (int32_t a : answers)
      EXPECT_TRUE(a == kOk || a == kOtherThread || a == kHostNotCurrent || a == kNoDocument) << status_name(a);
    EXPECT_EQ(zoltest::read_file(path), "the earlier file");
    EXPECT_FALSE(fs::exists(folder.file("a_1.png")));
  }
  for (const auto& [name, blocks] : host.pools_with_blocks()) ADD_FAILURE() << name << " keeps " << blocks;
  return refused;
}

// Another thread's host alive over each window of up to three steps: the
// steps inside it are refused by name at the door, and the document with
// them, to its end, once the other host has gone.
TEST(EntryDoor, AnotherThreadsHostOverAWindowOfStepsLeavesTheDocumentWholeOrRefused) {
  ASSERT_FALSE(alone().svg.empty());
  testing::internal::CaptureStderr();
  for (int first = 0; first < Document::kSteps; ++first) {
    for (int last = first; last < Document::kSteps && last < first + 3; ++last) {
      SCOPED_TRACE("another thread's host over steps " + std::to_string(first) + " to " + std::to_string(last));
      std::unique_ptr<NewerHost> other;
      EXPECT_TRUE(whole_or_refused([&](Host&, int step, bool before) {
        if (before && step == first) other = std::make_unique<NewerHost>();
        if (!before && step == last) other.reset();
      })) << "a step inside the window was drawn";
    }
  }
  // Alive between two steps only, it takes nothing from the document.
  std::unique_ptr<NewerHost> between;
  EXPECT_FALSE(whole_or_refused([&](Host&, int step, bool before) {
    if (!before && step == 6) between = std::make_unique<NewerHost>();
    if (before && step == 7) between.reset();
  }));
  testing::internal::GetCapturedStderr();
}

// The host handed to another thread (serve_calling_thread) for one step,
// then taken back: the step is refused by name, and so is the document to
// its end, whichever step it was. (A document belongs to the thread its
// host served at its opening.)
TEST(EntryDoor, TheHostHandedOverForAStepLeavesTheDocumentRefusedByName) {
  testing::internal::CaptureStderr();
  for (int handed = 0; handed < Document::kSteps; ++handed) {
    SCOPED_TRACE("the host handed over for step " + std::to_string(handed));
    EXPECT_TRUE(whole_or_refused([&](Host& host, int step, bool before) {
      if (step != handed) return;
      if (before) {
        std::thread([&] { host.serve_calling_thread(); }).join();
      } else {
        host.serve_calling_thread();
      }
    }));
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
