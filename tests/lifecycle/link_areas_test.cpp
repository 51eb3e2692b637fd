// The hot-spot areas of the pages: the link-area data set (binding, passes,
// the page's observations) and the output data area at the end of the
// document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "document/link_area_reader.h"
#include "lifecycle_fixture.h"

namespace zoltest {
namespace {

using zolhost::LinkAreaPoint;

class LinkAreas : public LifecycleFixture {
 protected:
  // A document with tooltips whose picture has the link-area data set of
  // the given areas (page name, text, number of points).
  void open_with_areas(const std::vector<std::tuple<std::string, std::string, int>>& areas,
                       const std::string& options = "Tooltips = 1") {
    for (const auto& [page, text, points] : areas) {
      std::vector<LinkAreaPoint> list;
      for (int i = 0; i < points; ++i) list.push_back({static_cast<double>(i), static_cast<double>(2 * i)});
      zolhost::LinkArea area;
      std::string error;
      ASSERT_TRUE(zolhost::make_link_area(page, points == 2 ? "RECT" : "POLY", text, list, &area, &error)) << error;
      zolhost::add_link_area(host(), area);
    }
    zolhost::attach_link_area_data_set(host(), picture());
    open_document(options);
    zolhost::data_set_calls(host()).clear();
  }
  // Names the page that begins.
  void begin_page(const std::string& name) {
    name_ = zolhost::PictureNameRecord{};
    name_.has_name = 1;
    name_.length = static_cast<int16_t>(name.size());
    std::memcpy(name_.text, name.data(), name.size());
    picture()->name = &name_;
    zolpdsvg::yugeras(handle());
  }
  std::vector<std::string>& calls() { return zolhost::data_set_calls(host()); }
  // The calls that read: "read LENGTH-left-by-the-module-for-the-last".
  std::vector<std::string> reads() {
    std::vector<std::string> out;
    for (const std::string& c : calls())
      if (c.rfind("read", 0) == 0) out.push_back(c);
    return out;
  }
  size_t count_of(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& c : calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  void end_and_check(int32_t status = 0) {
    W->nothing_drawn = 0;
    ASSERT_EQ(end_document(), status);
    if (status == 0) {
      EXPECT_SVG_SOUND(delivered());
    }
  }
  zolhost::PictureNameRecord name_{};
};

// The first pass of a document re-opens the data set and binds its 205
// variables in order; every later pass starts anew and binds nothing.
TEST_F(LinkAreas, TheDataSetIsBoundOnceAndReadAtEveryPage) {
  open_with_areas({{"P1", "HREF=a", 2}, {"P2", "HREF=b", 3}});
  begin_page("P1");
  zolpdsvg::yugflsh(handle());
  std::vector<std::string> expected = {"xoreopn 0x11000008", "xvallvr", "xvsele", "xvgeti"};
  const std::pair<const char*, const char*> named[] = {
      {"PLOTR", "8 2"}, {"SHAPE", "4 2"}, {"LENGTH", "8 1"}, {"LINK", "1024 2"}, {"NXY", "8 1"}};
  for (const auto& [name, how] : named) {
    expected.push_back(std::string("xvfind ") + name);
    expected.push_back(std::string("xvgetd ") + name + " " + how);
  }
  for (int i = 1; i <= 100; ++i)
    for (const char* axis : {"X", "Y"}) {
      expected.push_back("xvfind " + std::string(axis) + std::to_string(i));
      expected.push_back("xvgetd " + std::string(axis) + std::to_string(i) + " 8 1");
    }
  expected.push_back("xvgete");
  ASSERT_GE(calls().size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls().begin(), calls().begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(count_of("move"), 2u);
  EXPECT_EQ(reads().size(), 3u);  // two observations, then the end

  calls().clear();
  begin_page("P2");
  zolpdsvg::yugflsh(handle());
  EXPECT_EQ(calls().front(), "xopnt 1 1");
  EXPECT_EQ(count_of("xvfind"), 0u);
  EXPECT_EQ(count_of("xoreopn"), 0u);
  EXPECT_EQ(count_of("move"), 2u);
  EXPECT_EQ(W->interactive.area_tooltips, 1);
  end_and_check();
}

// The page's observations are those whose picture name begins with the page
// name; each one handed on is left with a LENGTH of 0 (what the next read
// sees), the others keep theirs.
TEST_F(LinkAreas, ThePageTakesTheObservationsItsNameBegins) {
  open_with_areas({{"SALES", "HREF=one", 2}, {"SALES2", "HREF=three", 2}, {"COSTS", "HREF=four!", 2}});
  struct Case {
    const char* page;
    std::vector<std::string> reads;  // the LENGTH left by each observation, as the next read sees it
    int16_t area_tooltips;
  };
  const Case cases[] = {
      {"SALES", {"read 0", "read 0", "read 10"}, 1},  // SALES and SALES2
      {"SALES2", {"read 8", "read 0", "read 10"}, 1},
      {"COSTS", {"read 8", "read 10", "read 0"}, 1},
      {"OTHER", {"read 8", "read 10", "read 10"}, 0},
      {"", {"read 0", "read 0", "read 0"}, 1},  // an empty name takes every area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    W->interactive.area_tooltips = 0;
    begin_page(c.page);
    calls().clear();
    zolpdsvg::yugflsh(handle());
    std::vector<std::string> r = reads();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.begin() + 1, r.end()), c.reads);
    EXPECT_EQ(W->interactive.area_tooltips, c.area_tooltips);
  }
  end_and_check();
}

// A host that serves each pass the areas of the picture being drawn reads
// only the observations the page takes (those whose picture name begins
// with the page's name, every one for an empty name, those of "PLOTR" for
// a picture with no name) and the document is the one a pass over the
// whole store writes.
TEST_F(LinkAreas, PassesOverThePicturesAreasWriteWhatWholePassesWrite) {
  const std::vector<std::tuple<std::string, std::string, int>> areas = {
      {"SALES", "HREF=one", 2},  {"COSTS", "HREF=two", 3},      {"SALES2", "HREF=three", 2},
      {"PLOTR", "HREF=four", 2}, {"SALESXYZ", "HREF=five", 4}, {"COSTS", "HREF=six", 2},
      // Names whose 8th byte falls inside a character: the area's name and
      // the page's are both cut before it.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "HREF=seven", 2},  // 日本語: 日本
      {"aaaaaaa\xC3\x9C", "HREF=eight", 2}};                            // aaaaaaaÜ: aaaaaaa
  struct Page {
    const char* name;  // null: the picture has no name record
    size_t moves;      // the observations the page takes
  };
  const Page pages[] = {{"SALES", 3},
                        {"COSTS", 2},
                        {"SALES2", 1},
                        {"OTHER", 0},
                        {"SALESXYZ-LONGER", 1},
                        {"", 8},
                        {nullptr, 1},
                        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", 1},  // 日本語の
                        {"aaaaaaa\xC3\x9C" "ber", 1}};
  std::string documents[2];
  for (const zolhost::LinkAreaPasses passes : {zolhost::LinkAreaPasses::kWholeStore, zolhost::LinkAreaPasses::kPictureAreas}) {
    SCOPED_TRACE(static_cast<int>(passes));
    zolhost::clear_link_areas(host());
    zolhost::set_link_area_passes(host(), passes);
    open_with_areas(areas);
    for (const Page& page : pages) {
      SCOPED_TRACE(page.name != nullptr ? page.name : "(no name)");
      if (page.name != nullptr) {
        begin_page(page.name);
      } else {
        picture()->name = nullptr;
        zolpdsvg::yugeras(handle());
      }
      zolpdsvg::yugline(handle(), 1, 2, 3, 4);
      calls().clear();
      zolpdsvg::yugflsh(handle());
      const size_t expected = passes == zolhost::LinkAreaPasses::kWholeStore ? areas.size() : page.moves;
      EXPECT_EQ(count_of("move"), expected);
      // Each observation the page takes is left with a LENGTH of 0, which
      // the read after it sees.
      const std::vector<std::string> r = reads();
      EXPECT_EQ(r.empty() ? 0 : static_cast<size_t>(std::count(r.begin() + 1, r.end(), "read 0")), page.moves);
    }
    end_and_check();
    documents[passes == zolhost::LinkAreaPasses::kWholeStore ? 0 : 1] = delivered();
    std::filesystem::remove(destination_path());
  }
  for (const char* link : {"six", "seven", "eight"})
    EXPECT_NE(documents[0].find(std::string("xlink:href=\"") + link + "\""), std::string::npos) << link;
  EXPECT_EQ(documents[1], documents[0]);
  zolhost::set_link_area_passes(host(), zolhost::LinkAreaPasses::kWholeStore);
}

// Without tooltips no hot spot is written and the data set is never read.
TEST_F(LinkAreas, WithoutTooltipsTheDataSetIsNotRead) {
  open_with_areas({{"PLOTR", "HREF=x", 2}}, "");
  zolpdsvg::yugflsh(handle());
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(W->interactive.area_tooltips, 0);
  end_and_check();
  EXPECT_TRUE(calls().empty());
}

// A binding that fails (out of memory, or any other failure of the
// reader's making, whose reader cannot be used) binds nothing and reads
// nothing: the page's hot spots are lost, so the document keeps the
// failure, and its end answers it and delivers nothing.
TEST_F(LinkAreas, AFailedBindingIsTheDocumentsFailure) {
  for (int32_t failure : {zolhost::kOutOfMemory, zolhost::code(0x80C00803), zolhost::code(0x8000C001)}) {
    SCOPED_TRACE(failure);
    open_with_areas({{"PLOTR", "HREF=x", 2}});
    zolhost::fail_data_set_call(host(), "xvgeti", failure);
    zolpdsvg::yugflsh(handle());
    EXPECT_EQ(W->interactive.link_handle, nullptr);
    EXPECT_EQ(count_of("xvfind"), 0u);
    EXPECT_EQ(reads().size(), 0u);
    EXPECT_EQ(W->outcome.kept, failure);
    W->nothing_drawn = 0;
    EXPECT_EQ(end_document(), failure);
    EXPECT_FALSE(destination_exists());
    EXPECT_TRUE(nothing_left());
    zolhost::clear_link_areas(host());
  }
}

// A last page that the host ends before it ends the document has its hot
// spots once: the end of the document writes no second copy (nor a page for
// it), and the page's description tooltip stands once too.
TEST_F(LinkAreas, ALastPageEndedBeforeTheDocumentHasItsHotSpotsOnce) {
  open_with_areas({{"LAST", "HREF=z TITLE=one", 2}});
  begin_page("LAST");
  W->page.description_len = 4;
  std::memcpy(W->page.description, "desc", 4);
  zolpdsvg::yugflsh(handle());
  W->nothing_drawn = 0;
  ASSERT_EQ(end_document(), 0);
  const std::string svg = delivered();
  EXPECT_SVG_SOUND(svg);
  size_t links = 0;
  for (size_t at = svg.find("xlink:href=\"z\""); at != std::string::npos; at = svg.find("xlink:href=\"z\"", at + 1))
    ++links;
  EXPECT_EQ(links, 1u);
  size_t descriptions = 0;
  for (size_t at = svg.find("<feMerge>desc</feMerge>"); at != std::string::npos;
       at = svg.find("<feMerge>desc</feMerge>", at + 1))
    ++descriptions;
  EXPECT_EQ(descriptions, 1u);
  EXPECT_EQ(svg.find("translate(0,1056)"), std::string::npos) << "no page after the last";
}

// Reads that go through the host's check, and values moved through the
// reader's direct routine, deliver the same observations.
TEST_F(LinkAreas, CheckedReadsAndDirectMovesDeliverTheSameObservations) {
  open_with_areas({{"A", "HREF=1", 2}, {"B", "HREF=22", 2}, {"A2", "HREF=333", 2}});
  zolhost::set_data_set_modes(host(), true, true);
  begin_page("A");
  zolpdsvg::yugflsh(handle());
  EXPECT_EQ(count_of("xofprc"), 4u);  // three observations and the end
  EXPECT_EQ(count_of("move direct"), 3u);
  const std::vector<std::string> r = reads();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(r.begin() + 1, r.end()), (std::vector<std::string>{"read 0", "read 7", "read 0"}));
  end_and_check();
}

// The last page's areas are read at the end of the document too; a data set
// that cannot be started there ends the document with its failure: nothing
// is delivered and everything is released.
TEST_F(LinkAreas, TheEndOfTheDocumentReadsTheLastPageAndAnswersAFailure) {
  open_with_areas({{"LAST", "HREF=z", 2}});
  begin_page("LAST");
  W->nothing_drawn = 0;
  ASSERT_EQ(end_document(), 0);
  EXPECT_EQ(count_of("move"), 1u);
  EXPECT_TRUE(destination_exists());
  std::filesystem::remove(destination_path());

  for (const char* routine : {"xoreopn", "xopnt"}) {
    SCOPED_TRACE(routine);
    open_document("Tooltips = 1");
    if (std::string(routine) == "xopnt") {
      zolpdsvg::yugflsh(handle());              // bound at the first page
      zolpdsvg::yugline(handle(), 1, 2, 3, 4);  // the second page is the last
    }
    zolhost::fail_data_set_call(host(), routine, zolhost::code(0x8000C009));
    W->nothing_drawn = 0;
    EXPECT_EQ(end_document(), zolhost::code(0x8000C009));
    EXPECT_FALSE(destination_exists());
    EXPECT_TRUE(nothing_left());
  }
  // At the end of a page the same failure binds and reads nothing, and is
  // the document's: the page goes on, the end answers it.
  open_document("Tooltips = 1");
  zolhost::fail_data_set_call(host(), "xoreopn", zolhost::code(0x8000C009));
  calls().clear();
  zolpdsvg::yugflsh(handle());
  EXPECT_EQ(count_of("xvfind"), 0u);
  EXPECT_EQ(count_of("move"), 0u);
  EXPECT_EQ(W->page.offset, 1056);
  EXPECT_EQ(W->outcome.kept, zolhost::code(0x8000C009));
  W->nothing_drawn = 0;
  EXPECT_EQ(end_document(), zolhost::code(0x8000C009));
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

// Host values beyond their fields are held to them: the end of a page and
// of the document go on without reading or writing past them.
TEST_F(LinkAreas, OutOfRangeLengthsAndCountsAreHeld) {
  open_with_areas({{"LONGPAGE", std::string(1024, 'h'), 100}});
  auto& areas = const_cast<std::vector<zolhost::LinkArea>&>(zolhost::link_areas(host()));
  for (double length : {1e12, -5.0, std::nan("")}) {
    areas[0].length = length;
    areas[0].nxy = -length;
    begin_page("LONGPAGE-AND-MORE");  // compared over the 8 bytes of the picture name
    calls().clear();
    zolpdsvg::yugflsh(handle());
    EXPECT_EQ(reads().back(), "read 0");
  }
  end_and_check();
}

// --------------------------------------------------- output data area

class OutputData : public LinkAreas {};

// With a list in the output data area the end of the document takes its
// areas and does not read the data set; an empty list writes none; without
// a list the data set is read.
TEST_F(OutputData, TheListIsUsedInPlaceOfTheDataSet) {
  struct Case {
    const char* name;
    zolhost::OutputDataStage stage;
    bool areas;
    std::vector<std::string> requests;
    bool reads_data_set;
    int16_t area_tooltips;
  };
  const Case cases[] = {
      {"List", zolhost::OutputDataStage::kList, true, {"0x02FD000C", "0x03050007"}, false, 1},
      {"EmptyList", zolhost::OutputDataStage::kList, false, {"0x02FD000C", "0x03050007"}, false, 0},
      {"NoList", zolhost::OutputDataStage::kNoList, true, {"0x02FD000C", "0x03050007"}, true, 1},
      {"TokenOnly", zolhost::OutputDataStage::kTokenOnly, true, {"0x02FD000C"}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zolhost::clear_link_areas(host());
    if (c.areas) {
      open_with_areas({{"PLOTR", "HREF=page.html TITLE=Sales", 2}, {"PLOTR", "TITLE=Costs", 5}});
    } else {
      open_with_areas({});
    }
    ASSERT_TRUE(zolhost::install_output_data_area(host(), picture_library(), c.stage));
    zolhost::output_data_requests(host()).clear();
    EXPECT_EQ(zolpdsvg::page_hot_spots(record(), W, true), 0);
    EXPECT_EQ(zolhost::output_data_requests(host()), c.requests);
    EXPECT_EQ(count_of("move") > 0, c.reads_data_set);
    EXPECT_EQ(W->interactive.area_tooltips, c.area_tooltips);
    end_and_check();
    std::filesystem::remove(destination_path());
    calls().clear();
  }
}

// The end of a page never reads the output data area.
TEST_F(OutputData, TheEndOfAPageReadsOnlyTheDataSet) {
  open_with_areas({{"PLOTR", "HREF=x", 2}});
  ASSERT_TRUE(zolhost::install_output_data_area(host(), picture_library(), zolhost::OutputDataStage::kList));
  zolhost::output_data_requests(host()).clear();
  zolpdsvg::yugflsh(handle());
  EXPECT_TRUE(zolhost::output_data_requests(host()).empty());
  EXPECT_EQ(count_of("move"), 1u);
  end_and_check();
}

// The areas' points go through a buffer of 100 points: an area with more is
// held to 100, one with a negative count or text length to none; the page
// description's tooltip needs only the description.
TEST_F(OutputData, AreasBeyondTheBufferAreHeld) {
  std::vector<LinkAreaPoint> many(150, LinkAreaPoint{1.0, 2.0});
  zolhost::add_output_data_area(host(), "HREF=many", 9, "POLY", many, 150);
  zolhost::add_output_data_area(host(), "HREF=none", -4, "POLY", {}, -3);
  const std::string huge(5000, 'x');
  zolhost::add_output_data_area(host(), huge, 5000, "RECT", many, 2);
  open_with_areas({});
  W->page.description_len = 3;
  std::memcpy(W->page.description, "Sum", 3);
  ASSERT_TRUE(
      zolhost::install_output_data_area(host(), picture_library(), zolhost::OutputDataStage::kList));
  const int32_t status = zolpdsvg::page_hot_spots(record(), W, true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(W->interactive.area_tooltips, 1);
  end_and_check();
}

}  // namespace
}  // namespace zoltest
