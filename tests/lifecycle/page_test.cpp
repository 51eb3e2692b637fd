// Pages: the end of a page (what it finishes, the next page group in both
// layouts), the begin of a page (name and description) and the origin.
#include <gtest/gtest.h>

#include "case_names.h"
#include "device_status.h"
#include "lifecycle_fixture.h"
#include "writer/page_group.h"
#include "writer/pending_element.h"

namespace zoltest {
namespace {

using zolhost::PictureDescriptionRecord;
using zolhost::PictureMemberRecord;
using zolhost::PictureNameRecord;

class PageTest : public LifecycleFixture {};

// ------------------------------------------------------------ page groups

struct GroupCase {
  const char* name;
  const char* options;
  // The start tags of pages 2, 3 and 4 (page height 1056 in the default
  // registry's printer).
  const char* groups[3];
  int32_t page_counts[3];
};

const GroupCase kGroupCases[] = {
    {"Continuous",
     "",
     {"<g transform=\"translate(0,1056)\">\r\n", "<g transform=\"translate(0,2112)\">\r\n",
      "<g transform=\"translate(0,3168)\">\r\n"},
     {1, 1, 1}},
    {"ContinuousClipped",
     "clipPath = 1",
     {"<g transform=\"translate(0,1056)\" clip-path=\"url(#clipBox)\">\r\n",
      "<g transform=\"translate(0,2112)\" clip-path=\"url(#clipBox)\">\r\n",
      "<g transform=\"translate(0,3168)\" clip-path=\"url(#clipBox)\">\r\n"},
     {1, 1, 1}},
    {"Overlaid",
     "Page Layout = \"OVERLAYED\"",
     {"<g id=\"Page2\">\r\n", "<g id=\"Page3\">\r\n", "<g id=\"Page4\">\r\n"},
     {2, 3, 4}},
    {"OverlaidClipped",
     "Page Layout = \"OVERLAYED\"\nclipPath = 1",
     {"<g id=\"Page2\" clip-path=\"url(#clipBox)\">\r\n", "<g id=\"Page3\" clip-path=\"url(#clipBox)\">\r\n",
      "<g id=\"Page4\" clip-path=\"url(#clipBox)\">\r\n"},
     {2, 3, 4}},
    {"Buttons",  // buttons make the pages overlaid; records that hold the bars
     "Control Buttons = \"ALWAYS\"\nclipPath = 1\nBuffer Size = 65536",
     {"<g id=\"Page2\" visibility=\"hidden\" transform=\"translate(0,20)\" clip-path=\"url(#clipBox)\">\r\n",
      "<g id=\"Page3\" visibility=\"hidden\" transform=\"translate(0,20)\" clip-path=\"url(#clipBox)\">\r\n",
      "<g id=\"Page4\" visibility=\"hidden\" transform=\"translate(0,20)\" clip-path=\"url(#clipBox)\">\r\n"},
     {2, 3, 4}},
};

class PageGroups : public PageTest, public ::testing::WithParamInterface<GroupCase> {};

// The end of a button bar: its last button's link, then its controls group.
const std::string kBarEnd = "</a>\r\n</g>\r\n";

// Each end of page leaves its group open; the next drawing call closes it
// and opens the next page's (a second end of page in a row does the same:
// the blank page between is a page). A page ended just before the end of
// the document is the last: no empty group trails it. Both sinks.
TEST_P(PageGroups, EachEndOfPageOpensTheNextGroup) {
  const GroupCase& c = GetParam();
  for (const char* compression : {"", kGzip}) {
    SCOPED_TRACE(compression);
    open_document(std::string(c.options) + "\n" + compression);
    const bool buttons = W->interactive.control_buttons == 1;
    const bool in_memory = W->settings.compression_method == zolpdsvg::kCompressInMemory;
    clear_written();
    for (int page = 0; page < 3; ++page) {
      zolpdsvg::yugflsh(handle());
      EXPECT_EQ(written().find("</g>\r\n<g "), std::string::npos) << "after page " << page + 1;
      EXPECT_EQ(W->page.offset, 1056 * (page + 1));
      clear_written();
      if (page < 2) {
        ASSERT_EQ(zolpdsvg::yugline(handle(), 1, 2, 3, 4), 0);
        // A page with buttons writes its bar once another page follows.
        const size_t at = buttons ? written().find(kBarEnd) + kBarEnd.size() : 0;
        if (buttons) {
          EXPECT_EQ(written().rfind("<a>\r\n<rect id=\"onbutton", 0), 0u) << "after page " << page + 1;
        }
        EXPECT_EQ(written().find(std::string("</g>\r\n") + c.groups[page], at), at) << "after page " << page + 1;
        EXPECT_EQ(W->counters.page, c.page_counts[page]);
        clear_written();
      }
    }
    W->nothing_drawn = 0;
    const std::string before = all_written();
    ASSERT_EQ(end_document(), 0);
    const std::string svg = delivered(in_memory);
    EXPECT_SVG_SOUND(svg);
    EXPECT_EQ(svg.compare(0, before.size(), before), 0);
    // The last page's bar comes with the end of the document.
    const size_t after = buttons ? svg.find(kBarEnd, before.size()) + kBarEnd.size() : before.size();
    EXPECT_EQ(svg.find("</g>\r\n", after), after) << svg;
    EXPECT_EQ(svg.find(c.groups[2]), std::string::npos) << "an empty page trails the last";
    EXPECT_TRUE(nothing_left());
  }
}

// Two ends of page in a row: the second closes the first page's group and
// opens, and ends, a blank page.
TEST_F(PageTest, ABlankPageBetweenTwoEndsOfPageIsAPage) {
  open_document("Page Layout = \"OVERLAYED\"");
  zolpdsvg::yugflsh(handle());
  clear_written();
  zolpdsvg::yugflsh(handle());
  EXPECT_EQ(written(), "</g>\r\n<g id=\"Page2\">\r\n");
  EXPECT_EQ(W->counters.page, 2);
  W->nothing_drawn = 0;
  ASSERT_EQ(end_document(), 0);
  const std::string svg = delivered();
  EXPECT_SVG_SOUND(svg);
  EXPECT_EQ(svg.find("Page3"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PageGroups, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A group that runs on already carries its transform: with buttons, it gets
// no second one (only the opening makes such a pair impossible).
TEST_F(PageTest, AGroupThatRunsOnGetsOneTransform) {
  open_document();
  W->interactive.control_buttons = 1;
  clear_written();
  zolpdsvg::yugflsh(handle());
  clear_written();
  zolpdsvg::yugline(handle(), 1, 2, 3, 4);
  // After the page's bar, written once the next page begins.
  EXPECT_NE(written().find("</a>\r\n</g>\r\n</g>\r\n<g transform=\"translate(0,1056)\" visibility=\"hidden\">\r\n"),
            std::string::npos);
}

// The page number counts in the column by its own digits; an overlaid group
// starts a line of its own, a group that runs on follows the column rule.
TEST_F(PageTest, GroupStartTagsAndTheColumn) {
  open_document("Page Layout = \"OVERLAYED\"");
  W->counters.page = 99;
  zolpdsvg::yugflsh(handle());
  zolpdsvg::resume_page(W);
  EXPECT_EQ(W->column, 18);  // "<g id=\"Page" sets 11; "100" 3, "\"" 1, ">\r\n" 3
  W->settings.page_layout = 0;
  W->column = 250;
  clear_written();
  zolpdsvg::yugflsh(handle());
  // The end of page sets the column to 0; the group ends with what follows.
  zolpdsvg::resume_page(W);
  EXPECT_EQ(written(), "</g>\r\n<g transform=\"translate(0,2112)\">\r\n");
}

// ------------------------------------------------------ pending elements

struct PendingCase {
  const char* name;
  const char* element;  // what the drawing call left in the document
  int16_t path_open, path_data_open, fill_pending, element_open, style_open, group_open;
  const char* finished;  // what the end of page writes before "</g>" of the page
};

const PendingCase kPendingCases[] = {
    {"Nothing", "", 0, 0, 0, 0, 0, 0, ""},
    {"OpenPath", "<path d=\"M1 2L3 4", 1, 1, 0, 0, 0, 0,
     "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n"},
    {"PieWaitingForItsFill", "<path d=\"M5 5L9 5A4 4 0 0 1 5 9z", 0, 0, 1, 0, 0, 0,
     "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n"},
    {"PolygonWithItsStyle", "<path d=\"M0 0L9 0L9 9z\" style=\"fill: #000000; ", 0, 0, 0, 1, 1, 0, "\"/>\r\n"},
    {"GroupOnly", "<g transform=\"translate(5,6)\">\r\n", 0, 0, 0, 0, 0, 1, "</g>\r\n"},
    {"PathInAGroup", "<g transform=\"translate(5,6)\">\r\n<path d=\"M1 1L2 2", 1, 1, 0, 0, 0, 1,
     "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n</g>\r\n"},
    {"PolygonInAGroup", "<g transform=\"translate(5,6)\">\r\n<path d=\"M0 0L1 1z\" style=\"fill: #000000; ", 0, 0, 0,
     1, 1, 1, "\"/>\r\n</g>\r\n"},
};

class PendingAtEndOfPage : public PageTest, public ::testing::WithParamInterface<PendingCase> {};

// The end of a page finishes the element and the aggregate group the last
// drawing call left open before it closes the page group; so does the end
// of the document for the last page.
TEST_P(PendingAtEndOfPage, IsFinishedBeforeThePageGroupCloses) {
  const PendingCase& c = GetParam();
  for (bool end_of_document : {false, true}) {
    SCOPED_TRACE(end_of_document ? "end of document" : "end of page");
    open_document();
    clear_written();
    zolpdsvg::svg_append(W, zolpdsvg::Piece{c.element, static_cast<int32_t>(std::strlen(c.element))});
    W->element.path_open = c.path_open;
    W->element.path_data_open = c.path_data_open;
    W->element.fill_pending = c.fill_pending;
    W->element.open = c.element_open;
    W->element.style_open = c.style_open;
    W->element.group_open = c.group_open;
    if (c.fill_pending == 1) W->element.fill = 0;
    if (!end_of_document) {
      zolpdsvg::yugflsh(handle());
      zolpdsvg::resume_page(W);
      EXPECT_EQ(written(), std::string(c.element) + c.finished + "</g>\r\n<g transform=\"translate(0,1056)\">\r\n");
      EXPECT_EQ(W->element.path_open | W->element.path_data_open | W->element.fill_pending | W->element.open |
                    W->element.style_open | W->element.group_open,
                0);
    }
    W->nothing_drawn = 0;
    ASSERT_EQ(end_document(), 0);
    const std::string svg = delivered();
    EXPECT_SVG_SOUND(svg);
    if (end_of_document) {
      EXPECT_NE(svg.find(std::string(c.element) + c.finished + "</g>\r\n<defs>"), std::string::npos);
    }
    EXPECT_TRUE(nothing_left());
  }
}

INSTANTIATE_TEST_SUITE_P(States, PendingAtEndOfPage, ::testing::ValuesIn(kPendingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure recorded in the block stops the page entries: nothing written,
// no offset, no name, no origin.
TEST_F(PageTest, AFailureStopsThePageEntries) {
  open_document("Page Layout = \"OVERLAYED\"");
  zolhost::PictureNameRecord name{1, 4, "NEXT"};
  picture()->name = &name;
  clear_written();
  W->outcome.stored = zolhost::kOutOfMemory;
  W->element.path_open = 1;
  zolpdsvg::yugflsh(handle());
  zolpdsvg::yugeras(handle());
  zolpdsvg::yugorgn(handle(), 7, 8);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(W->page.offset, 0);
  EXPECT_EQ(W->counters.page, 1);
  EXPECT_EQ(W->element.path_open, 1);
  EXPECT_EQ(W->page.name_len, 0);
  EXPECT_EQ(record()->status.origin_x, 0);
  EXPECT_EQ(record()->status.origin_y, 0);
  W->element.path_open = 0;
  // The document is not whole: its end answers the failure and delivers
  // nothing, releasing everything.
  W->nothing_drawn = 0;
  EXPECT_EQ(end_document(), zolhost::kOutOfMemory);
  EXPECT_FALSE(destination_exists());
  EXPECT_TRUE(nothing_left());
}

TEST_F(PageTest, TheOriginIsRecordedForTheHost) {
  open_document();
  zolpdsvg::yugorgn(handle(), -3, 40000);
  zolhost::DeviceStatus moved = opened_status(1, 0);
  moved.origin_x = -3;
  moved.origin_y = 40000;
  EXPECT_EQ(status_differences(*zolpdsvg::yugstat(handle()), moved), "");
  EXPECT_EQ(written().find("<g id=\"Page1\">\r\n") + 16, written().size()) << "nothing written";
}

// ------------------------------------------------------- page names

TEST_F(PageTest, TheBeginOfAPageNamesThePage) {
  open_document();
  // No substitution library: the page is "PLOTR".
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(std::string(W->page.name, static_cast<size_t>(W->page.name_len)), "PLOTR");

  struct Case {
    const char* name;
    int64_t has_name;    // -1: no name record
    const char* member;  // null: no member record
    const char* expected;
  };
  const Case cases[] = {
      {"NameRecord", 1, "MEMBER  ", "Sales"},
      {"NameWordZeroFallsToTheMember", 0, "AB      ", "AB"},
      {"MemberOfBlanks", -1, "        ", ""},
      {"FullMember", -1, "ABCDEFGH", "ABCDEFGH"},
      {"NeitherRecord", -1, nullptr, "PLOTR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureNameRecord name{};
    PictureMemberRecord member{};
    picture()->name = nullptr;
    picture()->member = nullptr;
    if (c.has_name >= 0) {
      name.has_name = c.has_name;
      name.length = 5;
      std::memcpy(name.text, "Sales", 5);
      picture()->name = &name;
    }
    if (c.member != nullptr) {
      std::memcpy(member.member, c.member, 8);
      picture()->member = &member;
    }
    W->page.name_len = 3;
    std::memcpy(W->page.name, "old", 3);
    zolpdsvg::yugeras(handle());
    EXPECT_EQ(std::string(W->page.name, static_cast<size_t>(W->page.name_len)), c.expected);
  }
  picture()->name = nullptr;
  picture()->member = nullptr;
}

// The description is taken only from a picture that has one and whose
// options allow it; otherwise the description of an earlier page stays.
// Host lengths are held to the fields.
TEST_F(PageTest, TheBeginOfAPageTakesTheDescriptionWhenAllowed) {
  open_document();
  PictureDescriptionRecord description{};
  auto describe = [&](const std::string& text, int16_t length) {
    std::memcpy(description.text, text.data(), text.size());
    description.length = length;
    picture()->description = &description;
  };
  auto current = [&] { return std::string(W->page.description, static_cast<size_t>(W->page.description_len)); };

  describe("Quarterly sales", 15);
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(current(), "Quarterly sales");

  picture()->description = nullptr;  // a page without one keeps the last
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(current(), "Quarterly sales");

  describe("Not allowed", 11);
  picture_library()->options->page_flags = 0;
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(current(), "Quarterly sales");
  picture_library()->options->page_flags = zolhost::kCopyPageDescription;

  describe(std::string(2048, 'd'), 32767);  // longer than the field
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(W->page.description_len, 2048);

  describe("", -5);
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(W->page.description_len, 0);

  PictureNameRecord name{};
  name.has_name = 1;
  name.length = 300;  // longer than the field
  std::memset(name.text, 'n', sizeof name.text);
  picture()->name = &name;
  zolpdsvg::yugeras(handle());
  EXPECT_EQ(W->page.name_len, 256);
}

}  // namespace
}  // namespace zoltest
