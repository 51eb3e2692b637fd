// A failing host service inside a document is that document's failure,
// answered by its end: every routine of the link-area data set failing in
// turn, with each kind of failure, for the host's picture and a device's
// own, through the loaded module. The page whose hot spots the failure
// cost goes on, the entries after it answer the failure, and the end
// answers it, tells it in the error log and delivers nothing: the earlier
// file stays, and nothing is left behind. Without a failure the document
// is whole, both pages' hot spots in it. A file routine failing at the
// end (the destination's query, the temporary file opened again, ...) is
// answered by the end with the earlier file kept, or leaves the document
// whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures.h"
#include "host/colors.h"
#include "host/status.h"
#include "host_files.h"
#include "host_images.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {
namespace {

using zolhost::DeviceHandle;

class ServiceFailures : public ModuleFixture {
 protected:
  ServiceFailures() { load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTooltips = 1\n"); }

  // A page named `page`, with a hot spot leading to it, given through the
  // host's calls or the device's.
  void give(bool device_picture, const std::string& page) {
    zolhost::LinkArea area;
    std::string error;
    ASSERT_TRUE(zolhost::make_link_area(page, "RECT", "HREF=\"https://example.org/" + page + "\"",
                                        {{10, 10}, {60, 40}}, &area, &error))
        << error;
    if (device_picture) {
      ASSERT_TRUE(zolhost::set_page_name(device(), page));
      ASSERT_EQ(zolhost::add_link_area(device(), area), zolhost::kOk);
    } else {
      ASSERT_TRUE(zolhost::set_page_name(host(), page));
      ASSERT_EQ(zolhost::add_link_area(host(), area), zolhost::kOk);
    }
  }
  std::string path() const { return folder_.file("a.svg"); }
  TempFolder folder_{"zolservice"};
};

// Each routine of the data set, at the first page's end where the first
// pass calls it, else at the second's (a later pass starts with xopnt),
// with each kind of failure.
TEST_F(ServiceFailures, AFailingDataSetRoutineIsAnsweredByTheEnd) {
  const int32_t failures[] = {zolhost::kFileIo, zolhost::kFileOpen, zolhost::kOutOfMemory};
  for (const bool device_picture : {false, true}) {
    for (const zolhost::DataSetRoutine& routine : zolhost::kDataSetRoutines) {
      for (const int32_t failure : failures) {
        SCOPED_TRACE(std::string(routine.name) + " answering " + zolhost::status_name(failure) + ", " +
                     (device_picture ? "the device's picture" : "the host's picture"));
        write_file(path(), "the earlier file");
        ASSERT_EQ(zolhost::set_output_path(host(), device(), path()), zolhost::kOk);
        give(device_picture, "First");
        DeviceHandle* h = handle();
        ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
        dev().yugeras(h);
        EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
        if (routine.first_pass) zolhost::fail_data_set_call(host(), routine.name, failure);
        dev().yugflsh(h);
        give(device_picture, "Second");
        dev().yugeras(h);
        const int32_t second = dev().yugrect(h, 10, 10, 50, 30, 1);
        if (!routine.first_pass) {
          EXPECT_EQ(second, 0);
          zolhost::fail_data_set_call(host(), routine.name, failure);
          dev().yugflsh(h);
        } else {
          EXPECT_EQ(second, failure) << "the failure is the document's";
        }
        EXPECT_FALSE(zolhost::data_set_failure_pending(host(), routine.name)) << "the routine was called";
        host().log().clear();
        EXPECT_EQ(dev().yugfesl(record()), failure);
        EXPECT_NE(host().log().empty() ? std::string() : host().log().back(), "") << "the end tells it";
        EXPECT_EQ(read_file(path()), "the earlier file");
        EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"a.svg"});
        EXPECT_EQ(record()->dcb, nullptr);
        EXPECT_TRUE(pools_empty());
      }
    }
  }
}

// Each file routine failing at the document's end, at its first call there
// and at the calls after it: the end answers the failure and the
// destination keeps its earlier file (no image, no file beside it), or the
// failure left nothing short and the document is the one drawn without
// it. (The destination's query failing once the destination was opened
// left an empty file in its place, under a failure status.)
TEST_F(ServiceFailures, AFailingFileRoutineAtTheEndIsAnsweredWithTheEarlierFileKept) {
  const auto draw = [&](const char* routine, int64_t nth) {
    write_file(path(), "the earlier file");
    std::filesystem::remove(folder_.file("a_1.png"));
    EXPECT_EQ(zolhost::set_output_path(host(), device(), path()), zolhost::kOk);
    DeviceHandle* h = handle();
    EXPECT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
    dev().yugeras(h);
    EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
    TestImage picture = TestImage::direct(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(dev().yugbime(h, &picture.record), 0);
    EXPECT_EQ(dev().yugwime(&picture.record, 0, 0, h, 100, 10, 40, 40), 0);
    EXPECT_EQ(dev().yuguime(&picture.record), 0);
    dev().yugflsh(h);
    if (routine != nullptr) zolhost::fail_file_call(host(), routine, nth);
    const int32_t end = dev().yugfesl(record());
    if (routine != nullptr) zolhost::fail_file_call(host(), routine, 0);
    return end;
  };
  ASSERT_EQ(draw(nullptr, 0), 0);
  const std::string whole = read_file(path());
  const std::string image = read_file(folder_.file("a_1.png"));
  ASSERT_SVG_SOUND(whole);
  for (const char* routine : zolhost::kFileCallRoutines) {
    for (int64_t nth = 1; nth <= 4; ++nth) {
      SCOPED_TRACE(std::string(routine) + " failing at its call " + std::to_string(nth) + " of the end");
      const int32_t end = draw(routine, nth);
      if (end == 0) {
        EXPECT_EQ(read_file(path()), whole);
        EXPECT_EQ(read_file(folder_.file("a_1.png")), image);
      } else {
        EXPECT_NE(zolhost::status_name(end)[0], '\0') << end;
        EXPECT_EQ(read_file(path()), "the earlier file");
        EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"a.svg"});
      }
      EXPECT_EQ(record()->dcb, nullptr);
      EXPECT_EQ(zolhost::open_file_count(host()), 0);
      EXPECT_EQ(zolhost::temporary_file_count(host()), 0);
      EXPECT_TRUE(pools_empty());
    }
  }
}

// A failure an entry answers for want of a resource (memory the colours
// or the image could not get, the image writer, the image's file) is the
// document's: every later entry answers it, and the end answers it too and
// delivers nothing, the earlier file kept. A refusal of the call alone
// (an image request the writer does not take, a colour handle the list
// does not hold) changes nothing: the document goes on and is delivered.
TEST_F(ServiceFailures, AnEntrysFailureForWantOfAResourceIsTheDocuments) {
  struct Row {
    const char* what;
    int step;                                // 1: load colours; 2: begin image; 3: colour
    std::function<void(zolhost::Host&)> fail;  // armed just before the step
    int32_t answer;                          // what the step answers
    bool document_s;                         // the document's failure: refused to its end
  };
  const Row rows[] = {
      {"colours that cannot be held", 1, [](zolhost::Host& h) { h.fail_any_allocation(1); }, zolhost::kOutOfMemory,
       true},
      {"the image writer cannot be had", 2, [](zolhost::Host& h) { zolhost::fail_image_writer(h, "wiloadv", 1); },
       zolhost::kImageWriter, true},
      {"the image writer's instance", 2, [](zolhost::Host& h) { zolhost::fail_image_writer(h, "instance", 1); },
       zolhost::kImageWriter, true},
      {"the image's file cannot be written", 2, [](zolhost::Host& h) { zolhost::fail_image_writer(h, "4020", 1); },
       zolhost::kFileIo, true},
      {"memory for the image", 2, [](zolhost::Host& h) { h.fail_any_allocation(1); }, zolhost::kOutOfMemory, true},
      {"an image request the writer does not take", 2,
       [](zolhost::Host& h) { zolhost::fail_image_writer(h, "init", 1); }, zolhost::kImageRequest, false},
      {"a colour handle the list does not hold", 3, [](zolhost::Host&) {}, zolhost::kUnknownColor, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path(), "the earlier file");
    ASSERT_EQ(zolhost::set_output_path(host(), device(), path()), zolhost::kOk);
    DeviceHandle* h = handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
    dev().yugeras(h);
    zolhost::ColorItem colors[2] = {{-1, 0x1F00, 0x7700, 0xB400, 0, 0}, {-1, 0x2200, 0x3300, 0x4400, 0, 0}};
    TestImage picture = TestImage::direct(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const auto step = [&](int n) -> int32_t {
      switch (n) {
        case 1: return dev().yugdlcl(h, colors, 2);
        case 2: return dev().yugbime(h, &picture.record);
        default: {
          uint16_t rgb[3] = {};
          return dev().yugdqcl(h, 0x7FFFFFFF, rgb);
        }
      }
    };
    for (int n = 1; n <= 3; ++n) {
      if (n < row.step) {
        EXPECT_EQ(step(n), zolhost::kOk) << "step " << n;
        continue;
      }
      if (n > row.step) continue;
      row.fail(host());
      EXPECT_EQ(step(n), row.answer) << "step " << n;
      host().fail_any_allocation(0);
      zolhost::fail_image_writer(host(), "wiloadv", 0);
      zolhost::fail_image_writer(host(), "instance", 0);
      zolhost::fail_image_writer(host(), "4020", 0);
      zolhost::fail_image_writer(host(), "init", 0);
    }
    // A later entry answers the document's failure and draws nothing; one
    // after a refusal of a call alone draws.
    EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), row.document_s ? row.answer : zolhost::kOk);
    // The image's id text is the program's: it goes back whatever the
    // document holds.
    EXPECT_EQ(dev().yuguime(&picture.record), zolhost::kOk);
    dev().yugflsh(h);
    EXPECT_EQ(dev().yugfesl(record()), row.document_s ? row.answer : zolhost::kOk);
    const std::string held = read_file(path());
    if (row.document_s) {
      EXPECT_EQ(held, "the earlier file");
      EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"a.svg"});
    } else {
      EXPECT_SVG_SOUND(held);
      EXPECT_NE(held.find("<rect"), std::string::npos) << held;
    }
    EXPECT_EQ(record()->dcb, nullptr);
    EXPECT_TRUE(pools_empty());
  }
}

// The same document without a failure: whole, with both pages' hot spots.
TEST_F(ServiceFailures, WithoutAFailureTheDocumentIsWhole) {
  for (const bool device_picture : {false, true}) {
    SCOPED_TRACE(device_picture ? "the device's picture" : "the host's picture");
    ASSERT_EQ(zolhost::set_output_path(host(), device(), path()), zolhost::kOk);
    DeviceHandle* h = handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
    for (const char* page : {"First", "Second"}) {
      give(device_picture, page);
      dev().yugeras(h);
      EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
      dev().yugflsh(h);
    }
    ASSERT_EQ(dev().yugfesl(record()), 0);
    const std::string svg = read_file(path());
    EXPECT_SVG_SOUND(svg);
    for (const char* page : {"First", "Second"})
      EXPECT_NE(svg.find(std::string("https://example.org/") + page), std::string::npos) << page;
    EXPECT_TRUE(pools_empty());
  }
}

}  // namespace
}  // namespace zoltest
