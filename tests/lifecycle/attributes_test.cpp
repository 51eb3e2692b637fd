// The attribute entries, the font attribute query and the small device
// entries.
#include <gtest/gtest.h>

#include "device_status.h"
#include "lifecycle_fixture.h"

namespace zoltest {
namespace {

using zolhost::FontAttributeItem;

class Attributes : public LifecycleFixture {
 protected:
  // Leaves an open path of moves and draws, as the path writers do.
  void open_path() {
    zolpdsvg::svg_begin(W, "<path d=\"");
    zolpdsvg::svg_append(W, "M1 1L5 5");
    W->element.path_open = 1;
    W->element.path_data_open = 1;
  }
  // Leaves a polygon whose style is written, as the polygon writer does.
  void open_polygon() {
    zolpdsvg::svg_begin(W, "<path d=\"");
    zolpdsvg::svg_append(W, {"M0 0L4 0L4 4z", "\"", " style=\"", "fill: #000000; "});
    W->element.open = 1;
    W->element.style_open = 1;
  }
  void end_and_check() {
    W->nothing_drawn = 0;
    ASSERT_EQ(end_document(), 0);
    EXPECT_SVG_SOUND(delivered());
  }
};

// ---------------------------------------------------------- line style

// An open path keeps the line values it was drawn with; the next element
// gets the new ones. Values equal to the device's change nothing but still
// finish the path; a width below 1 is 1.
TEST_F(Attributes, TheLineStyleFinishesThePathWithTheOldValues) {
  open_document();
  clear_written();
  open_path();
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 3, 1, 2, 2), 0);
  EXPECT_EQ(written(), "<path d=\"M1 1L5 5\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n");
  EXPECT_EQ(W->element.path_open, 0);
  zolhost::DeviceStatus* status = zolpdsvg::yugstat(handle());
  const LineValues asked{3, 1, 2, 2};
  EXPECT_EQ(status_differences(*status, with_lines(opened_status(1, 0), asked)), "");
  EXPECT_EQ(line_values(W->pen), asked);

  clear_written();
  open_path();
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 3, 1, 2, 2), 0);  // the same values
  EXPECT_EQ(written(),
            "<path d=\"M1 1L5 5\" style=\"stroke: #000000; stroke-width: 3; fill: none; stroke-linecap: round; "
            "stroke-dasharray: 6, 6; stroke-linejoin: bevel; \"/>\r\n");

  for (int32_t width : {0, -7}) {
    EXPECT_EQ(zolpdsvg::yugstyl(handle(), width, 1, 2, 2), 0);
    EXPECT_EQ(status->line_width, 1);
    EXPECT_EQ(W->pen.line_width, 1);
  }
  end_and_check();
}

// The device starts with cap and join 1 while the writer starts with none:
// asking for join 1 (round) first still reaches the writer.
TEST_F(Attributes, TheFirstJoinAskedForReachesTheStrokes) {
  open_document();
  ASSERT_EQ(line_values(*zolpdsvg::yugstat(handle())), line_values(opened_status(1, 0)));
  ASSERT_EQ(W->pen.line_join, 0);
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 1, 0, 1, 1), 0);
  EXPECT_EQ(W->pen.line_join, 1);
  EXPECT_EQ(W->pen.line_cap, 1);
  clear_written();
  open_path();
  zolpdsvg::yugflsh(handle());
  EXPECT_NE(written().find("stroke-linejoin: round; "), std::string::npos) << written();
  end_and_check();
}

// A polygon waiting for its outline and an aggregate group stay open
// through both setters; a pie waiting for its fill is finished with it.
TEST_F(Attributes, PolygonsAndGroupsStayOpenPiesAreFinished) {
  open_document();
  const int64_t red = add_color("#FF0000;");
  clear_written();
  zolpdsvg::open_group(W, 10, 20);
  open_polygon();
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 2, 0, 0, 0), 0);
  EXPECT_EQ(zolpdsvg::yugsclr(handle(), red), 0);
  EXPECT_EQ(written(), "<g transform=\"translate(10,20)\">\r\n<path d=\"M0 0L4 0L4 4z\" style=\"fill: #000000; ");
  EXPECT_EQ(W->element.open, 1);
  EXPECT_EQ(W->element.group_open, 1);
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#FF0000;");
  zolpdsvg::finish_plain(W);
  zolpdsvg::close_group(W);

  clear_written();
  zolpdsvg::svg_begin(W, "<path d=\"");
  zolpdsvg::svg_append(W, "M5 5L9 5A4 4 0 0 1 5 9z");
  W->element.fill = 1;
  W->element.fill_pending = 1;
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 4, 0, 0, 0), 0);
  EXPECT_EQ(written(),
            "<path d=\"M5 5L9 5A4 4 0 0 1 5 9z\" style=\"fill: #FF0000; stroke: #FF0000; fill-rule: evenodd; \"/>\r\n");
  EXPECT_EQ(W->element.fill_pending, 0);
  end_and_check();
}

// ---------------------------------------------------------------- colour

// The colour entry finishes an open path in the old colour; the same handle
// writes nothing; a handle the list does not hold leaves the writer's colour
// but is what the device reports.
TEST_F(Attributes, TheColourEntry) {
  open_document();
  const int64_t blue = add_color("#0000FF;");
  clear_written();
  open_path();
  EXPECT_EQ(zolpdsvg::yugsclr(handle(), blue), 0);
  EXPECT_EQ(written(), "<path d=\"M1 1L5 5\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n");
  EXPECT_EQ(zolpdsvg::yugstat(handle())->color, blue);

  clear_written();
  open_path();
  EXPECT_EQ(zolpdsvg::yugsclr(handle(), blue), 0);
  EXPECT_EQ(written(), "<path d=\"M1 1L5 5");
  EXPECT_EQ(W->element.path_open, 1);

  EXPECT_EQ(zolpdsvg::yugsclr(handle(), 999), 0);
  EXPECT_EQ(zolpdsvg::yugstat(handle())->color, 999);
  EXPECT_EQ(W->pen.color, blue);
  EXPECT_EQ(std::string(W->pen.color_value, 8), "#0000FF;");
  end_and_check();
}

// With a failure recorded, the setters that draw answer it and change
// nothing; the font setter answers 0 for the font already current; the
// others store their value all the same.
TEST_F(Attributes, AFailureStopsTheSettersThatDraw) {
  open_document();
  const int64_t blue = add_color("#0000FF;");
  zolhost::SvgFontRecord other{};
  record()->status.font = block()->default_font;
  clear_written();
  open_path();
  W->outcome.stored = zolhost::kOutOfMemory;
  EXPECT_EQ(zolpdsvg::yugsclr(handle(), blue), zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 5, 1, 2, 2), zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugfont(handle(), &other), zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugfont(handle(), nullptr), zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugfont(handle(), block()->default_font), 0);
  EXPECT_EQ(zolpdsvg::yugclip(handle()), zolhost::kOutOfMemory);
  EXPECT_EQ(zolpdsvg::yugback(handle(), blue), 0);
  EXPECT_EQ(zolpdsvg::yugmode(handle(), 7), 0);
  EXPECT_EQ(written(), "<path d=\"M1 1L5 5");
  // The colour, background and mode are stored; the line values stay.
  zolhost::DeviceStatus stored = opened_status(W->pen.foreground, blue);
  stored.font = block()->default_font;
  stored.mode = 7;
  EXPECT_EQ(status_differences(*zolpdsvg::yugstat(handle()), stored), "");
  W->outcome.stored = 0;
  end_and_check();
}

TEST_F(Attributes, TheFontEntryMakesARecordCurrent) {
  open_document();
  zolhost::SvgFontRecord other{};
  EXPECT_EQ(zolpdsvg::yugfont(handle(), &other), 0);
  EXPECT_EQ(zolpdsvg::yugstat(handle())->font, &other);
  EXPECT_EQ(zolpdsvg::yugfont(handle(), nullptr), 0);
  EXPECT_EQ(zolpdsvg::yugstat(handle())->font, block()->default_font);
  EXPECT_EQ(zolpdsvg::yugclip(handle()), 0);
  record()->status.font = nullptr;
}

// ----------------------------------------------------- device entries

// The information and status the host reads stay at one address and show
// every later change.
TEST_F(Attributes, InformationAndStatusAreTheDeviceRecordsOwn) {
  open_document();
  zolhost::DeviceInformation* info = zolpdsvg::yuginfo(handle());
  zolhost::DeviceStatus* status = zolpdsvg::yugstat(handle());
  EXPECT_EQ(info, &record()->information);
  EXPECT_EQ(status, &record()->status);
  EXPECT_EQ(zolpdsvg::yuginfo(handle()), info);
  zolpdsvg::yugstyl(handle(), 6, 0, 1, 1);
  EXPECT_EQ(line_values(*status), (LineValues{6, 0, 1, 1}));
  EXPECT_EQ(info->height, 1056);
}

// Geometry and pixel block transfers write one trace line each and nothing
// else; the transfer answers 0x80B whatever it is given.
TEST_F(Attributes, GeometryAndPixelBlockTransfersAreTracedOnly) {
  open_document();
  clear_written();
  host().trace().clear();
  EXPECT_EQ(zolpdsvg::yuggeom(handle(), 1, 2, 3, 4), 0);
  EXPECT_EQ(zolpdsvg::yugpblt(reinterpret_cast<void*>(0x1234), 1, 2, handle(), 3, 4), 0x80B);
  W->outcome.stored = zolhost::kOutOfMemory;
  EXPECT_EQ(zolpdsvg::yugpblt(nullptr, -5, 6, handle(), 7, -8), 0x80B);
  EXPECT_EQ(zolpdsvg::yuggeom(handle(), 0, 0, 0, 0), 0);
  W->outcome.stored = 0;
  EXPECT_EQ(host().trace(), (std::vector<std::string>{
                                "zolpdsvg:Geometry: 1, 2, 3, 4", "zolpdsvg:PixelBlockTransfer 1,2 3,4",
                                "zolpdsvg:PixelBlockTransfer -5,6 7,-8", "zolpdsvg:Geometry: 0, 0, 0, 0"}));
  EXPECT_EQ(written(), "");
}

// Without a document the entries that answer a status say so.
TEST_F(Attributes, EntriesWithoutADocument) {
  EXPECT_EQ(zolpdsvg::yugsclr(handle(), 1), zolpdsvg::kNoDocument);
  EXPECT_EQ(zolpdsvg::yugstyl(handle(), 1, 0, 0, 0), zolpdsvg::kNoDocument);
  EXPECT_EQ(zolpdsvg::yugfont(handle(), nullptr), zolpdsvg::kNoDocument);
  EXPECT_EQ(zolpdsvg::yugclip(handle()), zolpdsvg::kNoDocument);
  zolpdsvg::yugflsh(handle());
  zolpdsvg::yugeras(handle());
  zolpdsvg::yugorgn(handle(), 1, 1);
  EXPECT_EQ(record()->status.origin_x, 0);
}

// ------------------------------------------------------ font attributes

class FontAttributes : public Attributes {
 protected:
  void SetUp() override {
    open_document();
    font_ = block()->default_font;
    font_->actual.family = 7;
    font_->actual.charset_id = 12;
    font_->actual.size = 140;
    font_->size = 120;
    font_->actual.style = 2;
    font_->actual.weight = 9;
    font_->avg_width = 8;
    font_->ascent = 11;
    font_->descent = 3;
    font_->height = 15;
    font_->max_width2 = 13;
    font_->ascender = 12;
    font_->query_value17 = 0x1122334455667788;
    set_name(&font_->family_name_len, font_->family_name, "Family Name!");
    set_name(&font_->typeface_len, font_->typeface, "Typeface");
  }
  static void set_name(int16_t* length, char* field, const char* text) {
    *length = static_cast<int16_t>(std::strlen(text));
    std::memcpy(field, text, std::strlen(text));
  }
  static FontAttributeItem item(int16_t code, int32_t value = -99, char* text = nullptr) {
    FontAttributeItem i{};
    i.code = code;
    i.value_type = -1;
    i.status = -1;
    i.value.integer = value;
    i.text = text;
    return i;
  }
  zolhost::SvgFontRecord* font_ = nullptr;
};

// Every code answered from the default record (no record given); unknown
// codes get their own status and keep what the caller put there.
TEST_F(FontAttributes, EveryCodeIsAnsweredInItsItem) {
  record()->information.flags = 0x41;
  struct Expect {
    int16_t code;
    int32_t type;
    int32_t status;
    int64_t value;  // the 32-bit member, or the whole word for type 12
  };
  const Expect expected[] = {
      {0, 9, 0, 7},   {2, 9, 0, 12},  {3, 9, 0, 120}, {4, 9, 0, 2},   {5, 9, 0, 9},
      {6, 9, 0, 6},   {7, 9, 0, 0x41}, {8, 9, 0, 8},  {9, 9, 0, 11},  {10, 9, 0, 3},
      {11, 9, 0, 15}, {12, 9, 0, 13}, {13, 9, 0, 12}, {14, 9, 3, -99}, {15, 9, 1, -99},
      {17, 12, 0, 0x1122334455667788}, {18, 12, 0, 0}, {-1, -1, zolhost::kFontAttributeRequest, -99},
      {19, -1, zolhost::kFontAttributeRequest, -99},
  };
  std::vector<FontAttributeItem> items;
  for (const Expect& e : expected) items.push_back(item(e.code));
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, items.data(), static_cast<int32_t>(items.size())), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(items[i].value_type, expected[i].type);
    EXPECT_EQ(items[i].status, expected[i].status);
    if (expected[i].type == 12) {
      EXPECT_EQ(items[i].value.wide, expected[i].value);
    } else {
      EXPECT_EQ(items[i].value.integer, expected[i].value);
    }
  }
  // A record given answers its resolved size for code 3.
  FontAttributeItem size = item(3);
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), font_, &size, 1), 0);
  EXPECT_EQ(size.value.integer, 140);
}

// Texts are copied without a terminator; the typeface needs room for all
// of it, and the caller learns its length either way.
TEST_F(FontAttributes, TextsAreCopiedWithinTheirRoom) {
  char text[300];
  std::memset(text, '#', sizeof text);
  FontAttributeItem family = item(1, -99, text);
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, &family, 1), 0);
  EXPECT_EQ(std::string(text, 13), "Family Name!#");
  EXPECT_EQ(family.value.integer, -99);
  EXPECT_EQ(family.value_type, 24);

  struct Case {
    int32_t room;
    int32_t status;
    const char* text;
  };
  for (const Case& c : {Case{8, 0, "Typeface#"}, Case{7, zolhost::kFontAttributeRequest, "#########"}}) {
    std::memset(text, '#', sizeof text);
    FontAttributeItem typeface = item(16, c.room, text);
    EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, &typeface, 1), 0);
    EXPECT_EQ(typeface.status, c.status);
    EXPECT_EQ(typeface.value.integer, 8);
    EXPECT_EQ(typeface.value_type, 24);
    EXPECT_EQ(std::string(text, 9), c.text);
  }

  // A stored length beyond the field copies at most the field.
  font_->family_name_len = 5000;
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, &family, 1), 0);
  EXPECT_EQ(text[255], font_->family_name[255]);
  EXPECT_EQ(text[256], '#');
}

// No items, or none to answer from: fixed answers where there are some.
TEST_F(FontAttributes, NoItemsAndNoRecord) {
  FontAttributeItem untouched = item(0);
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, &untouched, 0), 0);
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, &untouched, -3), 0);
  EXPECT_EQ(untouched.status, -1);

  zolhost::SvgFontRecord* kept = block()->default_font;
  block()->default_font = nullptr;
  char text[8] = {};
  std::vector<FontAttributeItem> items = {item(0), item(1, 0, text), item(2), item(4), item(5), item(6), item(11)};
  EXPECT_EQ(zolpdsvg::yugqfat(handle(), nullptr, items.data(), static_cast<int32_t>(items.size())), 0);
  EXPECT_EQ(items[0].value.integer, 3);
  EXPECT_EQ(std::string(text, 7), "Courier");
  EXPECT_EQ(items[2].value.integer, 1);
  EXPECT_EQ(items[3].value.integer, 1);
  EXPECT_EQ(items[4].value.integer, 4);
  EXPECT_EQ(items[5].value.integer, 6);
  EXPECT_EQ(items[6].status, zolhost::kFontAttributeRequest);
  block()->default_font = kept;
}

}  // namespace
}  // namespace zoltest
