// The door every entry passes (driver/binding/entry_refusal.h), across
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
#include "host/aggregates.h"
#include "host/colors.h"
#include "host/fonts.h"
#include "host/images.h"
#include "host/module.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "host_registry.h"
#include "host_tasks.h"
#include "newer_host.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using namespace zolhost;
using zoltest::NewerHost;
namespace fs = std::filesystem;

struct Tables {
  DeviceEntryVector dev{};
  UserAggregateVector agg{};
};

const Tables& tables() {
  static const Tables t = [] {
    Tables made;
    DriverTables driver{&made.dev, &made.agg};
    zolpdsvg_entry(nullptr, &driver);
    return made;
  }();
  return t;
}

void set_up(Host& host) {
  mcn_main(host.anchor(), host.process_anchor());
  registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
}

LinkArea area_on(const std::string& page, const std::string& tag) {
  LinkArea area;
  std::string error;
  EXPECT_TRUE(make_link_area(page, "RECT", "HREF=\"https://example.org/" + tag + "\" TITLE=\"" + tag + "\"",
                             {{20, 20}, {120, 80}}, &area, &error))
      << error;
  return area;
}

// The document: two pages, each named, described and with a hot spot (the
// host's calls), three colours, a registry font, rectangles, a styled
// line, text with markup characters, a 24-bit image and an aggregate;
// drawn in kSteps steps, each a few entries, so that other calls can come
// between them.
class Document {
 public:
  static constexpr int kSteps = 15;

  Document(Host& host, const std::string& path) : host_(host), task_(&host, "MAIN"), device_(task_, "SVG") {
    h_ = device_.handle();
    EXPECT_EQ(set_output_path(host, device_, path), kOk);
    image_.width = 2;
    image_.height = 2;
    image_.kind = kImageDirect;
    image_.row_length = 6;
    image_.bits_per_pixel = 24;
    image_.data_size = static_cast<int64_t>(pixels_.size());
    image_.pixels = pixels_.data();
    font_request_ = default_font_request();
    font_request_.typeface_name = "DejaVu Sans";
  }

  DeviceHandle* handle() { return h_; }
  DeviceRecord* record() { return device_.record(); }
  Task& task() { return task_; }
  SvgFontRecord* font() const { return font_; }
  int64_t color() const { return colors_[0].handle; }

  int32_t step(int n) {
    const DeviceEntryVector& dev = tables().dev;
    const UserAggregateVector& agg = tables().agg;
    switch (n) {
      case 0:
        return dev.yuggpre(&h_, nullptr, nullptr, 320, 240, 0, task_.env());
      case 1:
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
        const std::string page = n == 3 ? "First" : "Second";
        set_page_name(host_, page);
        set_page_description(host_, "About the " + page + " page");
        add_link_area(host_, area_on(page, page));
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
        return status != kOk ? status
                             : dev.yugtext(h_, 30, 180, reinterpret_cast<const uint8_t*>(text),
                                           static_cast<int32_t>(sizeof text - 1));
      }
      case 7:
        return dev.yugbime(h_, &image_);
      case 8: {
        const int32_t status = dev.yugwime(&image_, 0, 0, h_, 200, 20, 40, 40);
        const int32_t released = dev.yuguime(&image_);
        return status != kOk ? status : released;
      }
      case 9:
      case 13:
        dev.yugflsh(h_);
        return kOk;
      case 11: {
        const int32_t status = dev.yugsclr(h_, colors_[2].handle);
        return status != kOk ? status : dev.yugrect(h_, 40, 40, 120, 90, -3);
      }
      case 12: {
        aggregate_ = make_aggregate_object(record(), &agg);
        int32_t status = dev.yugudbag(h_, &aggregate_, 4, 0);
        for (int k = 0; k < 3 && status == kOk; ++k) status = agg.yuguapnt(&aggregate_, 10 + 40 * k, 100 + 30 * (k % 2));
        if (status == kOk) status = dev.yugdagg(h_, 0, 0, &aggregate_, 5);
        const int32_t freed = agg.yugufagg(&aggregate_);
        return status != kOk ? status : freed;
      }
      default:
        return dev.yugfesl(record());
    }
  }

 private:
  Host& host_;
  Task task_;
  Device device_;
  DeviceHandle* h_ = nullptr;
  ColorItem colors_[3] = {};
  FontDescriptor font_request_{};
  SvgFontRecord* font_ = nullptr;
  std::vector<uint8_t> pixels_ = {0x30, 0x00, 0xFF, 0xFF, 0x30, 0x00, 0x00, 0xFF, 0x30, 0x80, 0x80, 0x80};
  ImageRecord image_{};
  AggregateObject aggregate_{};
};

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
    Document document(host, folder.file("a.svg"));
    for (int n = 0; n < Document::kSteps; ++n) EXPECT_EQ(document.step(n), kOk) << "step " << n;
    return read_drawn(folder.path());
  }();
  return drawn;
}

// What another thread passes an entry: the test thread's device, its
// records (the font and colour it was given), and records of its own that
// lead to that device (an image begun on it, an aggregate's holder).
struct Target {
  DeviceHandle* h;
  DeviceRecord* record;
  TaskEnvironment* env;
  SvgFontRecord* font;
  int64_t color;
  ImageRecord image{};
  AggregateObject holder{};
  AggregateObject second{};
  ColorItem items[1] = {};
  FontDescriptor request = default_font_request();
  CharMetrics metrics{};
  FontAttributeItem attributes[1] = {};
  FontQueryInfo info{};
  TextExtent extent{};
  TextBox box{};
  RgbValue* values = nullptr;
  int32_t count = 0;
  FontTable* table = nullptr;
  uint16_t rgb[3] = {};
  const uint8_t text[3] = {'a', 'b', 'c'};

  Target(Document& d, const UserAggregateVector* agg)
      : h(d.handle()), record(d.record()), env(d.task().env()), font(d.font()), color(d.color()) {
    image.width = image.height = 1;
    image.device = h;
    holder = make_aggregate_object(record, agg);
    second = make_aggregate_object(record, agg);
    items[0].handle = color;
  }
};

// How another thread's call of a slot is answered.
enum class Answer {
  kRefused,      // the door's kOtherThread
  kNothing,      // a page entry answers nothing
  kNull,         // an address refused: null
  kInformation,  // the address of the device record's information
  kStatus,       // the address of the device record's status
  kZero,         // the no-operation takes no device
};

struct Slot {
  const char* name;
  Answer answer;
  std::function<int64_t(Target&)> call;
};

template <typename P>
int64_t address(P* p) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// Every slot of the device entry vector and of the user-aggregate vector.
std::vector<Slot> slots() {
  const DeviceEntryVector& d = tables().dev;
  const UserAggregateVector& a = tables().agg;
  const int32_t points[4] = {1, 2, 3, 4};
  return {
      {"yuggeom", Answer::kRefused, [&d](Target& t) { return d.yuggeom(t.h, 1, 2, 3, 4); }},
      {"yugorgn", Answer::kNothing, [&d](Target& t) { return d.yugorgn(t.h, 5, 5), 0; }},
      {"yugeras", Answer::kNothing, [&d](Target& t) { return d.yugeras(t.h), 0; }},
      {"yugflsh", Answer::kNothing, [&d](Target& t) { return d.yugflsh(t.h), 0; }},
      {"yugfesl", Answer::kRefused, [&d](Target& t) { return d.yugfesl(t.record); }},
      {"yuginfo", Answer::kInformation, [&d](Target& t) { return address(d.yuginfo(t.h)); }},
      {"yugstat", Answer::kStatus, [&d](Target& t) { return address(d.yugstat(t.h)); }},
      {"yugback", Answer::kRefused, [&d](Target& t) { return d.yugback(t.h, t.color); }},
      {"yugsclr", Answer::kRefused, [&d](Target& t) { return d.yugsclr(t.h, t.color); }},
      {"yugmode", Answer::kRefused, [&d](Target& t) { return d.yugmode(t.h, 2); }},
      {"yugstyl", Answer::kRefused, [&d](Target& t) { return d.yugstyl(t.h, 9, kLineSolid, kCapFlat, kJoinBevel); }},
      {"yugclip", Answer::kRefused, [&d](Target& t) { return d.yugclip(t.h); }},
      {"yugfont", Answer::kRefused, [&d](Target& t) { return d.yugfont(t.h, nullptr); }},
      {"yugqfat", Answer::kRefused, [&d](Target& t) { return d.yugqfat(t.h, t.font, t.attributes, 1); }},
      {"yugdot", Answer::kRefused, [&d](Target& t) { return d.yugdot(t.h, 7, 7); }},
      {"yugmove", Answer::kRefused, [&d](Target& t) { return d.yugmove(t.h, 8, 8); }},
      {"yugdraw", Answer::kRefused, [&d](Target& t) { return d.yugdraw(t.h, 9, 9); }},
      {"yugline", Answer::kRefused, [&d](Target& t) { return d.yugline(t.h, 1, 1, 99, 99); }},
      {"yugrect", Answer::kRefused, [&d](Target& t) { return d.yugrect(t.h, 1, 1, 99, 99, 1); }},
      {"yugarc", Answer::kRefused, [&d](Target& t) { return d.yugarc(t.h, 50, 50, 20, 10, 0, 5760, 0); }},
      {"yugpie", Answer::kRefused, [&d](Target& t) { return d.yugpie(t.h, 50, 50, 20, 10, 0, 5760); }},
      {"yugtext", Answer::kRefused, [&d](Target& t) { return d.yugtext(t.h, 5, 5, t.text, 3); }},
      {"yugpblt", Answer::kRefused, [&d](Target& t) { return d.yugpblt(nullptr, 1, 2, t.h, 3, 4); }},
      {"yugdagg", Answer::kRefused, [&d](Target& t) { return d.yugdagg(t.h, 0, 0, &t.holder, 5); }},
      {"yugudwag", Answer::kRefused,
       [&d, points](Target& t) { return d.yugudwag(t.h, &t.holder, points, 2, 1, 0); }},
      {"yugudbag", Answer::kRefused, [&d](Target& t) { return d.yugudbag(t.h, &t.holder, 4, 0); }},
      {"yugudmag", Answer::kRefused, [&d, points](Target& t) { return d.yugudmag(t.h, &t.holder, 2, 0, points); }},
      {"yugudjag", Answer::kRefused, [&d](Target& t) { return d.yugudjag(t.h, &t.holder, &t.second, &t.second); }},
      {"yugbime", Answer::kRefused, [&d](Target& t) { return d.yugbime(t.h, &t.image); }},
      {"yugrebi", Answer::kRefused, [&d](Target& t) { return d.yugrebi(t.h, nullptr, nullptr, nullptr); }},
      {"yugscmp", Answer::kRefused, [&d](Target& t) { return d.yugscmp(t.h, nullptr, nullptr, nullptr); }},
      {"yugwime", Answer::kRefused, [&d](Target& t) { return d.yugwime(&t.image, 0, 0, t.h, 9, 9, 5, 5); }},
      {"yugrdim", Answer::kRefused, [&d](Target& t) { return d.yugrdim(t.h, nullptr, nullptr, nullptr); }},
      {"yuggpre", Answer::kRefused,
       [&d](Target& t) {
         DeviceHandle* h = t.h;
         return d.yuggpre(&h, nullptr, nullptr, 100, 100, 0, t.env);
       }},
      {"yugdqch", Answer::kRefused, [&d](Target& t) { return d.yugdqch(t.h, t.font, t.text, &t.metrics); }},
      {"yugdgtf", Answer::kRefused,
       [&d](Target& t) {
         SvgFontRecord* font = nullptr;
         return d.yugdgtf(t.h, &font, &t.request);
       }},
      {"yugdgft", Answer::kRefused, [&d](Target& t) { return d.yugdgft(t.h, &t.table, &t.request); }},
      {"yugdlrg", Answer::kRefused, [&d](Target& t) { return d.yugdlrg(t.h, &t.values, &t.count); }},
      {"yugdfrg", Answer::kRefused, [&d](Target& t) { return d.yugdfrg(t.h, t.values); }},
      {"yugdmcl", Answer::kRefused, [&d](Target& t) { return d.yugdmcl(t.h, t.items, 1); }},
      {"yugdqcl", Answer::kRefused, [&d](Target& t) { return d.yugdqcl(t.h, t.color, t.rgb); }},
      {"yugdlcl", Answer::kRefused,
       [&d](Target& t) {
         ColorItem item{};
         item.handle = -1;
         item.red = 0x4400;
         return d.yugdlcl(t.h, &item, 1);
       }},
      {"yugdfrf", Answer::kRefused, [&d](Target& t) { return d.yugdfrf(t.h, t.font); }},
      {"yugdfft", Answer::kRefused, [&d](Target& t) { return d.yugdfft(t.h, t.table); }},
      {"yugdrcl", Answer::kRefused, [&d](Target& t) { return d.yugdrcl(t.h, t.items, 1); }},
      {"yugdqft", Answer::kRefused, [&d](Target& t) { return d.yugdqft(t.h, t.font, &t.info); }},
      {"yugdtxs", Answer::kRefused, [&d](Target& t) { return d.yugdtxs(t.h, t.font, t.text, 3, &t.extent); }},
      {"yugudsim", Answer::kZero, [&d](Target&) { return d.yugudsim(); }},
      {"yugqtbp", Answer::kRefused, [&d](Target& t) { return d.yugqtbp(t.h, t.font, t.text, 3, &t.box); }},
      {"yuguime", Answer::kRefused, [&d](Target& t) { return d.yuguime(&t.image); }},
      {"yugsime", Answer::kRefused, [&d](Target& t) { return d.yugsime(&t.image, 9, 9, 0); }},
      {"yuguapnt", Answer::kRefused, [&a](Target& t) { return a.yuguapnt(&t.holder, 1, 1); }},
      {"yugualin", Answer::kRefused, [&a](Target& t) { return a.yugualin(&t.holder, 1, 1, 2, 2); }},
      {"yuguabox", Answer::kRefused, [&a](Target& t) { return a.yuguabox(&t.holder, 1, 1, 2, 2); }},
      {"yuguaarc", Answer::kRefused, [&a](Target& t) { return a.yuguaarc(&t.holder, 5, 5, 2, 2, 0, 90); }},
      {"yuguenda", Answer::kRefused, [&a](Target& t) { return a.yuguenda(&t.holder); }},
      {"yugufagg", Answer::kRefused, [&a](Target& t) { return a.yugufagg(&t.holder); }},
      {"yugugbox", Answer::kNull, [&a](Target& t) { return address(a.yugugbox(&t.holder)); }},
  };
}

// Whether another thread's call of `slot` was answered as it must be.
::testing::AssertionResult answered_right(const Slot& slot, const Target& t, int64_t answer) {
  bool right = false;
  switch (slot.answer) {
    case Answer::kRefused:
      right = static_cast<int32_t>(answer) == kOtherThread;
      break;
    case Answer::kNothing:
      right = true;
      break;
    case Answer::kNull:
    case Answer::kZero:
      right = answer == 0;
      break;
    case Answer::kInformation:
      right = answer == address(&t.record->information);
      break;
    case Answer::kStatus:
      right = answer == address(&t.record->status);
      break;
  }
  if (right) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << slot.name << " answered 0x" << std::hex << answer << " ("
                                       << status_name(static_cast<int32_t>(answer)) << ")";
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
TEST(EntryDoor, EveryEntryFromAnotherThreadIsRefusedByNameAndChangesNothing) {
  ASSERT_FALSE(alone().svg.empty());
  testing::internal::CaptureStderr();
  int n = 0;
  for (const Slot& slot : slots()) {
    for (const bool looping : {false, true}) {
      SCOPED_TRACE(std::string(slot.name) + (looping ? ", looping" : ", once"));
      zoltest::TempFolder folder("zoldoor");
      Host host;
      set_up(host);
      Document document(host, folder.file("a.svg"));
      std::vector<int32_t> answers;
      std::atomic<bool> drawn{false};
      std::vector<int64_t> theirs;
      std::unique_ptr<Target> target;
      std::thread other;
      if (looping) {
        answers.push_back(document.step(0));
        target = std::make_unique<Target>(document, &tables().agg);
        other = std::thread([&] {
          do theirs.push_back(slot.call(*target));
          while (!drawn.load());
        });
      }
      for (int step = looping ? 1 : 0; step < Document::kSteps; ++step) {
        if (!looping && step == 5) {
          target = std::make_unique<Target>(document, &tables().agg);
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
  EXPECT_EQ(n, 2 * (51 + 7));
}

// Every slot from another thread on a device that has no document open:
// refused by name, the device record unchanged; the device's document
// opened afterwards is the one drawn alone.
TEST(EntryDoor, EveryEntryOnADeviceWithoutADocumentIsRefusedByName) {
  testing::internal::CaptureStderr();
  zoltest::TempFolder folder("zoldoor");
  Host host;
  set_up(host);
  Document document(host, folder.file("a.svg"));
  Target target(document, &tables().agg);
  const DeviceRecord before = *document.record();
  std::vector<std::pair<const Slot*, int64_t>> theirs;
  const std::vector<Slot> all = slots();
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
    Document document(host, path);
    for (int step = 0; step < Document::kSteps; ++step) {
      around(host, step, true);
      answers.push_back(document.step(step));
      around(host, step, false);
    }
    // An end refused while the host served no one on this thread left the
    // document open: it ends now, refused to its end.
    if (document.record()->dcb != nullptr) answers.push_back(tables().dev.yugfesl(document.record()));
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
