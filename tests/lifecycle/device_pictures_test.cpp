// Devices with pictures of their own, through the loaded module: documents
// open at once on two devices, their pages all named "Sales", each take
// only the hot spots, names and descriptions given for their own device,
// whenever they were given; a device's next document takes none of the
// one before's, and the device lets them go. What the host's picture is
// given reaches only the documents it was given for, documents open at
// once included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_pictures.h"
#include "svg_check.h"
#include "temp_folder.h"

namespace zoltest {
namespace {

using zolhost::Device;
using zolhost::DeviceHandle;
using zolhost::Task;

// A hot spot on the page "Sales" leading to https://example.org/TAG.
zolhost::LinkArea area_of(const std::string& tag) {
  zolhost::LinkArea area;
  std::string error;
  EXPECT_TRUE(zolhost::make_link_area("Sales", "RECT", "HREF=\"https://example.org/" + tag + "\"",
                                      {{10, 10}, {60, 40}}, &area, &error))
      << error;
  return area;
}

class DevicePictures : public ModuleFixture {
 protected:
  // One of the two devices, with its documents' files.
  struct Side {
    Side(zolhost::Host& host, const std::string& name) : task(&host, name), device(task, "SVG") {}
    Task task;
    Device device;
    int documents = 0;
  };

  DevicePictures() {
    load_registry("[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\nTooltips = 1\n");
    new_devices();
  }
  ~DevicePictures() override { end_all(); }

  // Devices A and B made anew (their documents ended, their pictures gone).
  void new_devices() {
    end_all();
    sides_.clear();
    sides_.push_back(std::make_unique<Side>(host(), "A"));
    sides_.push_back(std::make_unique<Side>(host(), "B"));
  }
  void end_all() {
    for (auto& s : sides_)
      if (s->device.record()->dcb != nullptr) dev().yugfesl(s->device.record());
  }

  Side& side(char which) { return *sides_[which == 'A' ? 0 : 1]; }

  // The device's page name, its description "About TAG" and a hot spot
  // to TAG, through the device calls.
  void give(char which, const std::string& tag) {
    Device& device = side(which).device;
    ASSERT_TRUE(zolhost::set_page_name(device, "Sales"));
    ASSERT_TRUE(zolhost::set_page_description(device, "About " + tag));
    ASSERT_EQ(zolhost::add_link_area(device, area_of(tag)), zolhost::kOk);
  }
  // The device's next document, to DIR/A1.svg, DIR/A2.svg, ...
  void open(char which) {
    Side& s = side(which);
    std::string name(1, which);
    name += std::to_string(++s.documents);
    ASSERT_EQ(zolhost::set_output_path(host(), s.device, file(name)), zolhost::kOk);
    DeviceHandle* h = s.device.handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, s.task.env()), 0);
  }
  // A page begun and ended: its hot spots are written.
  void page(char which) {
    DeviceHandle* h = side(which).device.handle();
    dev().yugeras(h);
    EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
    dev().yugflsh(h);
  }
  void end(char which) { ASSERT_EQ(dev().yugfesl(side(which).device.record()), 0); }

  std::string file(const std::string& name) const { return temp_.path() + "/" + name + ".svg"; }

  // An interleaving of the two devices' documents, and what each document
  // written holds of the tags given (held, below).
  struct Case {
    const char* name;
    // (device, "give TAG" (its own picture) | "host TAG" (the host's
    // picture) | "open" | "page" | "end")
    std::vector<std::pair<char, std::string>> steps;
    std::map<std::string, std::vector<std::string>> documents;
  };
  // Runs each case on new devices and holds its documents to it.
  void run(const std::vector<Case>& cases, const std::vector<std::string>& tags) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      new_devices();
      for (const auto& [which, step] : c.steps) {
        if (step.rfind("give ", 0) == 0) {
          give(which, step.substr(5));
        } else if (step.rfind("host ", 0) == 0) {
          const std::string tag = step.substr(5);
          ASSERT_TRUE(zolhost::set_page_name(host(), "Sales"));
          ASSERT_TRUE(zolhost::set_page_description(host(), "About " + tag));
          ASSERT_EQ(zolhost::add_link_area(host(), area_of(tag)), zolhost::kOk);
        } else if (step == "open") {
          open(which);
        } else if (step == "page") {
          page(which);
        } else {
          end(which);
        }
      }
      for (const auto& [name, held_tags] : c.documents) {
        SCOPED_TRACE(name);
        EXPECT_EQ(held(name, tags), held_tags);
      }
      EXPECT_TRUE(pools_empty());
    }
  }

  // Which of `tags` a written document holds (hot spot and description),
  // after checking it is sound; a tag shown by one only is reported as
  // "TAG?", one whose hot spot is there N times, N above 1, as "TAG*N".
  std::vector<std::string> held(const std::string& name, const std::vector<std::string>& tags) {
    const std::string svg = read_file(file(name));
    EXPECT_FALSE(svg.empty()) << name;
    EXPECT_SVG_SOUND(svg);
    std::vector<std::string> found;
    for (const std::string& tag : tags) {
      const std::string href = "https://example.org/" + tag + "\"";
      int links = 0;
      for (size_t at = svg.find(href); at != std::string::npos; at = svg.find(href, at + 1)) ++links;
      const bool description = svg.find("About " + tag) != std::string::npos;
      if (links == 0 && !description) continue;
      found.push_back(links == 0 || !description ? tag + "?" : links == 1 ? tag : tag + "*" + std::to_string(links));
    }
    return found;
  }

  TempFolder temp_{"zoldevpic"};
  std::vector<std::unique_ptr<Side>> sides_;
};

// The interleavings: given before both open, while both are open, and for
// A's next document after A ended while B is still open. Each document
// holds exactly what was given for it.
TEST_F(DevicePictures, DocumentsOpenAtOnceTakeOnlyTheirDevicesPictures) {
  run({
      {"given before both open",
       {{'A', "give alpha"}, {'B', "give beta"}, {'A', "open"}, {'B', "open"}, {'A', "page"}, {'B', "page"},
        {'A', "end"}, {'B', "end"}},
       {{"A1", {"alpha"}}, {"B1", {"beta"}}}},
      {"given while both open",
       {{'A', "open"}, {'B', "open"}, {'B', "give beta"}, {'A', "give alpha"}, {'B', "page"}, {'A', "page"},
        {'B', "end"}, {'A', "end"}},
       {{"A1", {"alpha"}}, {"B1", {"beta"}}}},
      {"pages alternating",
       {{'A', "give alpha"}, {'B', "give beta"}, {'A', "open"}, {'B', "open"}, {'A', "page"}, {'B', "page"},
        {'A', "page"}, {'B', "page"}, {'B', "end"}, {'A', "end"}},
       {{"A1", {"alpha*2"}}, {"B1", {"beta*2"}}}},
      {"after A ended, before A's next",
       {{'A', "give alpha"}, {'A', "open"}, {'B', "open"}, {'B', "give beta"}, {'A', "page"}, {'A', "end"},
        {'A', "give gamma"}, {'A', "open"}, {'A', "page"}, {'B', "page"}, {'A', "end"}, {'B', "end"}},
       {{"A1", {"alpha"}}, {"A2", {"gamma"}}, {"B1", {"beta"}}}},
  }, {"alpha", "beta", "gamma"});
}

// What the host's picture is given belongs to the documents open then, or,
// with none open, to the next that begins, and to no other: a document
// that begins while others are open reads a view of the host's picture
// without what was given before it, until its device's next document
// begins alone. (These devices have no picture of their own.)
TEST_F(DevicePictures, TheHostsPictureGoesOnlyToTheDocumentsItWasGivenFor) {
  run({
      {"given with none open",
       {{'A', "host alpha"}, {'A', "open"}, {'B', "open"}, {'A', "page"}, {'B', "page"}, {'A', "end"}, {'B', "end"}},
       {{"A1", {"alpha"}}, {"B1", {}}}},
      {"given while A alone was open",
       {{'A', "open"}, {'A', "host alpha"}, {'B', "open"}, {'B', "page"}, {'A', "page"}, {'B', "end"}, {'A', "end"}},
       {{"A1", {"alpha"}}, {"B1", {}}}},
      {"given while both were open",
       {{'A', "open"}, {'B', "open"}, {'A', "host alpha"}, {'B', "page"}, {'A', "page"}, {'B', "end"}, {'A', "end"}},
       {{"A1", {"alpha"}}, {"B1", {"alpha"}}}},
      {"B's next document alone",
       {{'A', "host alpha"}, {'A', "open"}, {'B', "open"}, {'A', "page"}, {'A', "end"}, {'B', "page"}, {'B', "end"},
        {'B', "host beta"}, {'B', "open"}, {'B', "page"}, {'B', "end"}},
       {{"A1", {"alpha"}}, {"B1", {}}, {"B2", {"beta"}}}},
  }, {"alpha", "beta"});
  // A device whose document began alone reads the host's picture itself.
  EXPECT_EQ(side('B').device.record()->picture_library, nullptr);
}

// A device with a picture of its own never reads the host's; a device
// without one reads the host's as before.
TEST_F(DevicePictures, ADevicesOwnPictureIgnoresTheHosts) {
  ASSERT_TRUE(zolhost::set_page_name(host(), "Sales"));
  ASSERT_TRUE(zolhost::set_page_description(host(), "About host"));
  ASSERT_EQ(zolhost::add_link_area(host(), area_of("host")), zolhost::kOk);
  give('A', "alpha");
  open('A');
  open('B');
  page('A');
  page('B');
  end('A');
  end('B');
  EXPECT_EQ(held("A1", {"alpha", "host"}), std::vector<std::string>{"alpha"});
  EXPECT_EQ(held("B1", {"alpha", "host"}), std::vector<std::string>{"host"});
  EXPECT_EQ(side('B').device.record()->picture_library, nullptr);
}

// A data-set routine that fails for the device's data set costs the page
// its hot spot: the document is refused to its end, which answers the
// failure and delivers nothing (tests/lifecycle/service_failures_test.cpp
// fails every routine in turn).
TEST_F(DevicePictures, AFailedDataSetCallRefusesTheDocument) {
  give('A', "alpha");
  open('A');
  zolhost::fail_data_set_call(host(), "xvgeti", zolhost::kDataSetRequest);
  page('A');
  DeviceHandle* h = side('A').device.handle();
  EXPECT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), zolhost::kDataSetRequest);
  EXPECT_EQ(dev().yugfesl(side('A').device.record()), zolhost::kDataSetRequest);
  EXPECT_FALSE(std::filesystem::exists(file("A1")));
  const std::vector<std::string>& calls = zolhost::data_set_calls(host());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "xvgeti"), 1);
}

// What was given for a device's document goes when its next begins: over
// many documents the device keeps only the open one's hot spots, and gives
// their memory back when that one was given none.
TEST_F(DevicePictures, TheDevicesHotSpotsGoWhenItsNextDocumentBegins) {
  for (int k = 0; k < 20; ++k) {
    for (int n = 0; n < 10; ++n) ASSERT_EQ(zolhost::add_link_area(side('A').device, area_of("alpha")), zolhost::kOk);
    open('A');
    EXPECT_EQ(zolhost::link_areas(side('A').device).size(), 10u);
    page('A');
    end('A');
  }
  open('A');
  EXPECT_EQ(zolhost::link_areas(side('A').device).capacity(), 0u);
  page('A');
  end('A');
  EXPECT_TRUE(held("A21", {"alpha"}).empty());
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
