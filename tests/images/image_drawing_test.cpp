// Draw-image: the `use` element, the clipped group with its clip path, the
// choice between them, draws that place nothing, and the output column.
#include <climits>

#include "images_fixture.h"

namespace zoltest {
namespace {

using zolhost::ImageRecord;

class ImageDrawing : public ImageFixture {
 protected:
  // A record whose id text is `id` (as begin-image would attach it),
  // allocated from the device's pool with the device recorded.
  ImageRecord* named(const char* id) {
    ImageRecord* image = rgb_image();
    const size_t n = std::strlen(id);
    auto* text = static_cast<char*>(zolpdsvg::vmalcp_handler(env()->pool, static_cast<int64_t>(n + 1), 0x2006));
    std::memcpy(text, id, n);
    image->id_text = text;
    image->device = handle();
    image->state = zolhost::kImageBegun;
    return image;
  }
};

const char* const kWhole = "<use x=\"120\" y=\"80\" xlink:href=\"#Image3\" />\r\n";
const char* const kClipped =
    "<defs>\r\n"
    "<clipPath id=\"imageBox1\">\r\n"
    "<rect x=\"120\" y=\"80\" height=\"40\" width=\"50\" />\r\n"
    "</clipPath>\r\n"
    "</defs>\r\n"
    "<g clip-path=\"url(#imageBox1)\">\r\n"
    "<use x=\"110\" y=\"60\" xlink:href=\"#Image3\" />\r\n"
    "</g>\r\n";

// The two forms, direct and in the document buffer, and the column each
// leaves.
TEST_F(ImageDrawing, WholeAndClippedForms) {
  for (const char* options : {"", kGzip}) {
    SCOPED_TRACE(*options != '\0' ? "in memory" : "direct");
    open(options);
    ImageRecord* image = named("Image3");
    W->nothing_drawn = 1;
    ASSERT_EQ(draw(image, 0, 0, 120, 80, 999, -5), 0);
    EXPECT_EQ(written(), kWhole);
    EXPECT_EQ(W->column, 6);
    EXPECT_EQ(W->nothing_drawn, 0);
    clear_written();
    ASSERT_EQ(draw(image, 10, 20, 120, 80, 50, 40), 0);
    EXPECT_EQ(written(), kClipped);
    EXPECT_EQ(W->column, 12);
    end();
  }
}

// Which form a source position selects, where the `use` element goes, and
// the clip numbers: one more for each clipped draw, over pages, the
// group's always the clip path's.
TEST_F(ImageDrawing, SourcePositionsAndClipNumbers) {
  struct Case {
    int32_t sx, sy;
    bool clipped;
    const char* use;
  };
  const Case cases[] = {
      {0, 0, false, "<use x=\"30\" y=\"40\""},   {-1, -1, false, "<use x=\"30\" y=\"40\""},
      {0, 5, true, "<use x=\"30\" y=\"35\""},    {-3, 5, true, "<use x=\"33\" y=\"35\""},
      {7, -2, true, "<use x=\"23\" y=\"42\""},
  };
  open();
  ImageRecord* image = named("Image1");
  int clips = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
    clear_written();
    ASSERT_EQ(draw(image, c.sx, c.sy, 30, 40, 10, 10), 0);
    const std::string text = written();
    EXPECT_NE(text.find(c.use), std::string::npos) << text;
    if (c.clipped) ++clips;
    const std::string n = std::to_string(clips);
    EXPECT_EQ(text.find("<clipPath id=\"imageBox" + n + "\">") != std::string::npos, c.clipped) << text;
    EXPECT_EQ(text.find("url(#imageBox" + n + ")") != std::string::npos, c.clipped) << text;
    EXPECT_EQ(W->counters.clip, clips);
  }
  zolpdsvg::yugflsh(handle());
  clear_written();
  ASSERT_EQ(draw(image, 1, 1, 0, 0, 5, 5), 0);
  EXPECT_NE(written().find("url(#imageBox4)"), std::string::npos);
  end();
}

// Draws that place nothing answer a failure status; they still finish the
// pending element and count as drawing.
TEST_F(ImageDrawing, DrawsThatPlaceNothingFail) {
  open();
  struct Case {
    const char* name;
    ImageRecord* image;
    int32_t sx, sy, w, h;
  };
  ImageRecord* released = named("Image1");
  EXPECT_EQ(zolpdsvg::yuguime(released), 0);
  const Case cases[] = {
      {"never begun", rgb_image(), 0, 0, 10, 10},
      {"released", released, 0, 0, 10, 10},
      {"lower case id", named("image3"), 0, 0, 10, 10},
      {"short id", named("Ima"), 0, 0, 10, 10},
      {"no record", nullptr, 0, 0, 10, 10},
      {"clip of no width", named("Image1"), 2, 2, 0, 10},
      {"clip of negative height", named("Image1"), 2, 2, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zolpdsvg::svg_begin(W, "<path d=\"");
    zolpdsvg::svg_append(W, "M1 1L2 2");
    W->element.path_open = W->element.path_data_open = 1;
    W->nothing_drawn = 1;
    clear_written();
    EXPECT_EQ(draw(c.image, c.sx, c.sy, 5, 5, c.w, c.h), zolpdsvg::kImageNotDrawn);
    EXPECT_EQ(written().substr(0, 9), "\" style=\"");
    EXPECT_EQ(written().substr(written().size() - 4), "/>\r\n");
    EXPECT_EQ(W->element.path_open, 0);
    EXPECT_EQ(W->nothing_drawn, 0);
  }
  EXPECT_EQ(W->counters.clip, 0);
  end();
}

// Coordinates at the ends of the 32-bit range: the shift is computed
// without overflow and held to the range.
TEST_F(ImageDrawing, ShiftsAtTheEndsOfTheRange) {
  open();
  ImageRecord* image = named("Image1");
  clear_written();
  ASSERT_EQ(draw(image, 1, 0, INT32_MIN, INT32_MAX, 5, 5), 0);
  EXPECT_NE(written().find("<use x=\"-2147483648\" y=\"2147483647\""), std::string::npos) << written();
  clear_written();
  ASSERT_EQ(draw(image, INT32_MAX, 1, -10, -10, 5, 5), 0);
  EXPECT_NE(written().find("<use x=\"-2147483648\" y=\"-11\""), std::string::npos) << written();
  end();
}

// The markup begins without a line end whatever the column was; the id
// text never moves the column, and a long or odd id text is written as an
// escaped URI reference with no line end inside the link.
TEST_F(ImageDrawing, ColumnAndTheLinkToTheDefinition) {
  open();
  W->column = 400;
  clear_written();
  ASSERT_EQ(draw(named("Image2"), 0, 0, 1, 2), 0);
  EXPECT_EQ(written(), "<use x=\"1\" y=\"2\" xlink:href=\"#Image2\" />\r\n");
  W->column = 400;
  clear_written();
  ASSERT_EQ(draw(named("Image2"), 1, 0, 1, 2, 3, 4), 0);
  EXPECT_EQ(written().substr(0, 8), "<defs>\r\n");

  const std::string odd = "Image\" onload=\"x&" + std::string(300, 'z') + "#%\n";
  clear_written();
  ASSERT_EQ(draw(named(odd.c_str()), 0, 0, 1, 2), 0);
  const std::string text = written();
  const size_t href = text.find("xlink:href=\"#");
  ASSERT_NE(href, std::string::npos);
  const std::string value = text.substr(href + 13, text.find("\" />") - href - 13);
  EXPECT_EQ(value, "Image%22%20onload=%22x&amp;" + std::string(300, 'z') + "%23%25%0A");
  EXPECT_EQ(text.find("\r\n"), text.size() - 2) << "one line";
  const std::string document = end();
  EXPECT_EQ(attribute_values(document, "use", "href").back(),
            "#Image%22%20onload=%22x&" + std::string(300, 'z') + "%23%25%0A");
}

// Images begun and drawn whole and clipped in one document that validates.
TEST_F(ImageDrawing, DefinedAndDrawnImagesValidate) {
  open();
  ImageRecord* image = rgb_image(4, 4);
  ASSERT_EQ(begin(image), 0);
  ASSERT_EQ(draw(image, 0, 0, 10, 10), 0);
  ASSERT_EQ(draw(image, 2, 2, 50, 50, 2, 2), 0);
  zolpdsvg::yugflsh(handle());
  ASSERT_EQ(draw(image, 0, 1, 60, 60, 4, 3), 0);
  const std::string document = end();
  EXPECT_EQ(attribute_values(document, "use", "href"), (std::vector<std::string>{"#Image1", "#Image1", "#Image1"}));
  EXPECT_EQ(attribute_values(document, "clipPath", "id"), (std::vector<std::string>{"imageBox1", "imageBox2"}));
}

}  // namespace
}  // namespace zoltest
