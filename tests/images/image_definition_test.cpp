// Begin-image, the size request and release-image: the definition, the
// PNG file beside the output, the delivery registration, the message, the
// pixels as the image writer gets them, and every failure.
#include <climits>
#include <functional>

#include "images/image_entries.h"
#include "failure_sweep.h"
#include "images_fixture.h"

namespace zoltest {
namespace {

using zolhost::ImageRecord;

class ImageDefinition : public ImageFixture {};

// The first images of a document, direct and in the document buffer: the
// definition's four lines, the file named after the output, the record's
// id text and device, one message for the document, one registration per
// file with the PNG content type.
TEST_F(ImageDefinition, DefinesEachImageAndWritesItsFile) {
  for (const char* options : {"", kGzip}) {
    SCOPED_TRACE(*options != '\0' ? "in memory" : "direct");
    open(options);
    const size_t registered = zolhost::delivered_files(host()).size();
    const size_t messages = host().messages().size();
    ImageRecord* first = rgb_image(3, 2);
    ImageRecord* second = rgb_image(1, 1);
    W->nothing_drawn = 1;
    ASSERT_EQ(begin(first), 0);
    EXPECT_EQ(W->nothing_drawn, 0);
    EXPECT_EQ(written(), definition("Image1", 3, 2, "out_1.png"));
    ASSERT_EQ(begin(second), 0);
    EXPECT_EQ(written(), definition("Image1", 3, 2, "out_1.png") + definition("Image2", 1, 1, "out_2.png"));
    EXPECT_STREQ(first->id_text, "Image1");
    EXPECT_STREQ(second->id_text, "Image2");
    EXPECT_EQ(first->device, handle());
    EXPECT_EQ(first->state, zolhost::kImageBegun);

    const PngRead png = read_png_file(image_file("out_1.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.at(1, 0), 0x28D707FFu);
    EXPECT_EQ(pngcheck_report(image_file("out_2.png")), "");

    EXPECT_EQ(host().messages().size(), messages) << "noted once the document is written";
    const auto& files = zolhost::delivered_files(host());
    ASSERT_EQ(files.size(), registered + 2);
    EXPECT_EQ(files[registered].path, file("out_1.png"));
    EXPECT_EQ(files[registered].content_type, "image/png");
    EXPECT_EQ(files[registered].kind, 1);
    EXPECT_EQ(files[registered].attribute_count, 3);
    EXPECT_EQ(files[registered + 1].path, file("out_2.png"));

    const std::string document = end();
    EXPECT_NE(document.find(definition("Image2", 1, 1, "out_2.png")), std::string::npos);
    std::vector<std::string> notes;
    for (size_t m = messages; m < host().messages().size(); ++m)
      if (host().messages()[m].number == 308) notes.push_back(host().messages()[m].text);
    const std::string note = std::string("NOTE: The image files of out were written in the folder ") + dir() + ".";
    EXPECT_EQ(notes, std::vector<std::string>{note}) << "one message a document";
    std::filesystem::remove(file("out_1.png"));
    std::filesystem::remove(file("out_2.png"));
  }
}

// The note of a document's image files is made only for a document that
// was written: ended, it gets one; abandoned (its device destroyed while it
// is open, as an exception unwinding a program does), none.
TEST(ImageFilesNote, OnlyADocumentWrittenGetsIt) {
  TempFolder folder("zolnote");
  for (const bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "ended" : "its device destroyed while open");
    zolhost::Host host;
    mcn_main(host.anchor(), host.process_anchor());
    const std::string path = folder.file(ended ? "ended.svg" : "abandoned.svg");
    {
      zolhost::Task task(&host, "NOTE");
      zolhost::Device device(task, "SVG");
      ASSERT_EQ(zolhost::set_output_path(host, device, path), zolhost::kOk);
      zolhost::DeviceHandle* h = device.handle();
      ASSERT_EQ(zolpdsvg::yuggpre(&h, nullptr, nullptr, 200, 100, 0, task.env()), zolhost::kOk);
      zolpdsvg::yugeras(h);
      std::vector<uint8_t> pixels(12, 0x80);
      ImageRecord image{};
      image.width = 2;
      image.height = 2;
      image.kind = zolhost::kImageDirect;
      image.row_length = 6;
      image.bits_per_pixel = 24;
      image.data_size = static_cast<int64_t>(pixels.size());
      image.pixels = pixels.data();
      ASSERT_EQ(zolpdsvg::yugbime(h, &image), zolhost::kOk);
      EXPECT_EQ(zolpdsvg::yugwime(&image, 0, 0, h, 20, 20, 40, 40), zolhost::kOk);
      zolpdsvg::yuguime(&image);
      zolpdsvg::yugflsh(h);
      if (ended) {
        EXPECT_EQ(zolpdsvg::yugfesl(device.record()), zolhost::kOk);
      }
    }
    int notes = 0;
    for (const zolhost::HostMessage& message : host.messages()) notes += message.number == 308 ? 1 : 0;
    EXPECT_EQ(notes, ended ? 1 : 0);
    if (ended) {
      EXPECT_SVG_SOUND(read_file(path));
    }
  }
}

// Image file names: "<name>.svg" gives "<name>_<n>.png"; every other name
// is kept whole, so that no two output names share an image file.
TEST(ImageFileNames, NoTwoOutputNamesShareAFile) {
  struct Case {
    const char* output;
    int32_t number;
    const char* file;
    int32_t base;
  };
  const Case cases[] = {
      {"report.svg", 1, "report_1.png", 6},
      {"report.svgz", 1, "report.svgz-1.png", 11},
      {"report", 1, "report-1.png", 6},
      {"a.b.svg", 12, "a.b.svg-12.png", 7},
      {"a.v1.svg", 1, "a.v1.svg-1.png", 8},
      {"a.v2.svg", 1, "a.v2.svg-1.png", 8},
      {".hidden.svg", 1, ".hidden.svg-1.png", 11},
      {".svg", 3, ".svg-3.png", 4},
      {"report.SVG", 1, "report.SVG-1.png", 10},
      {"report.", 1, "report.-1.png", 7},
      {"chart.svg", 2147483647, "chart_2147483647.png", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    char out[zolpdsvg::kImageFileNameRoom];
    int32_t base = -1;
    const int32_t n =
        zolpdsvg::image_file_name(c.output, static_cast<int32_t>(std::strlen(c.output)), c.number, out, &base);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n > 0 ? n : 0)), c.file);
    EXPECT_EQ(out[n > 0 ? n : 0], '\0');
    EXPECT_EQ(base, c.base);
  }
  const std::string longest(256, 'n');
  char out[zolpdsvg::kImageFileNameRoom];
  int32_t base = 0;
  EXPECT_EQ(zolpdsvg::image_file_name(longest.c_str(), 256, INT32_MAX, out, &base), 256 + 1 + 10 + 4);
  EXPECT_EQ(zolpdsvg::image_file_name((longest + "x").c_str(), 257, 1, out, &base), -1);
  EXPECT_EQ(zolpdsvg::image_file_name("", 0, 1, out, &base), -1);
}

// A file name that needs escaping: the link is a URI reference (percent-
// encoded where a URI needs it) escaped for the attribute, and names the
// file that was written.
TEST_F(ImageDefinition, TheLinkIsAnEscapedUriReference) {
  const std::string odd = "x&y #1%\"<'\xC3\xA9.svg";
  set_output(odd);
  open();
  ImageRecord* image = rgb_image();
  ASSERT_EQ(begin(image), 0);
  const std::string href = "x&amp;y%20%231%25%22%3C&apos;%C3%A9_1.png";
  EXPECT_EQ(written(), definition("Image1", 3, 2, href));
  EXPECT_TRUE(exists("x&y #1%\"<'\xC3\xA9_1.png"));
  const std::string document = end();
  EXPECT_EQ(attribute_values(document, "image", "href"),
            std::vector<std::string>{"x&y%20%231%25%22%3C'%C3%A9_1.png"});
}

// A name whose escaped link runs far past the column limit still has no
// line end inside the attribute value.
TEST_F(ImageDefinition, NoLineEndInsideALongLink) {
  const std::string name(200, '&');
  set_output(name + ".svg");
  open();
  W->column = 250;
  ASSERT_EQ(begin(rgb_image()), 0);
  std::string href;
  for (int i = 0; i < 200; ++i) href += "&amp;";
  const std::string text = written();
  EXPECT_NE(text.find("xlink:href=\"" + href + "_1.png\">\r\n"), std::string::npos) << text;
  EXPECT_EQ(attribute_values(end(), "image", "href"), std::vector<std::string>{name + "_1.png"});
}

// Without a delivery object (or a picture) the file is written and the
// call succeeds; nothing is registered.
TEST_F(ImageDefinition, NoDeliveryObjectNoRegistration) {
  picture()->delivery_object = nullptr;
  open();
  const size_t registered = zolhost::delivered_files(host()).size();
  ASSERT_EQ(begin(rgb_image()), 0);
  EXPECT_TRUE(exists("out_1.png"));
  EXPECT_EQ(zolhost::delivered_files(host()).size(), registered);
  end();
}

// Two documents in one folder whose names share what comes before their
// first dot keep their images apart.
TEST_F(ImageDefinition, TwoDocumentsInOneFolderKeepTheirImages) {
  const char* outputs[] = {"report.svg", "report.svgz", "report"};
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    set_output(output);
    open();
    ASSERT_EQ(begin(rgb_image(1 + static_cast<int>(std::strlen(output)), 1)), 0);
    end();
  }
  EXPECT_EQ(png_files(), (std::vector<std::string>{"report-1.png", "report.svgz-1.png", "report_1.png"}));
  EXPECT_EQ(read_png_file(image_file("report_1.png")).width, 11);
  EXPECT_EQ(read_png_file(image_file("report.svgz-1.png")).width, 12);
  EXPECT_EQ(read_png_file(image_file("report-1.png")).width, 7);
}

// The size request: the requested size reaches the writer width first and
// is written; one requested side keeps the aspect ratio; no request (both
// 0 or less) writes the image's own size without scaling.
TEST_F(ImageDefinition, SizeRequestsScaleKeepingTheAspectRatio) {
  struct Case {
    const char* name;
    int32_t height, width;  // yugsime's order
    int written_width, written_height;
    bool scaled;
  };
  const Case cases[] = {
      {"both sides", 40, 30, 30, 40, true},
      {"width only", 0, 30, 30, 20, true},
      {"height only", 10, -5, 15, 10, true},
      {"width only, rounded", -1, 4, 4, 3, true},
      {"tiny height kept at one pixel", 0, 1, 1, 1, true},
      {"none", 0, 0, 3, 2, false},
      {"none, negative", -4, -9, 3, 2, false},
  };
  open();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRecord* image = rgb_image(3, 2);
    EXPECT_EQ(zolpdsvg::yugsime(image, c.height, c.width, 77), 0);
    EXPECT_EQ(image->requested_height, c.height);
    EXPECT_EQ(image->requested_width, c.width);
    EXPECT_EQ(image->requested_third, 77);
    const size_t calls = zolhost::image_writer_calls(host()).size();
    clear_written();
    ASSERT_EQ(begin(image), 0);
    const std::string id = "Image" + std::to_string(++n);
    EXPECT_EQ(written(), definition(id, c.written_width, c.written_height, "out_" + std::to_string(n) + ".png"));
    const auto& made = zolhost::image_writer_calls(host());
    ASSERT_EQ(made.size(), calls + (c.scaled ? 3 : 2));
    if (c.scaled) {
      EXPECT_EQ(made[calls + 1].number, zolhost::kImageScale);
      EXPECT_EQ(made[calls + 1].width, c.written_width);
      EXPECT_EQ(made[calls + 1].height, c.written_height);
    }
    const PngRead png = read_png_file(image_file("out_" + std::to_string(n) + ".png"));
    EXPECT_EQ(png.width, c.written_width);
    EXPECT_EQ(png.height, c.written_height);
  }
  end();
}

// The pixels as the writer gets them: 32-bit pixels without alpha lose
// their fourth byte in the record; with alpha they stay and the PNG keeps
// the alpha; colours by handle take the colour list's actual colours,
// through a palette of the host's (filled, kind 0) or of the driver's own
// (the record keeps its handles).
TEST_F(ImageDefinition, PixelsReachTheWriterInTheFormsItTakes) {
  open();
  const std::vector<uint8_t> rgbx = {10, 20, 30, 99, 40, 50, 60, 99, 70, 80, 90, 0, 1, 2, 3, 255};
  ImageRecord* opaque = keep(TestImage::direct(2, 2, 4, rgbx, 0, 0));
  ASSERT_EQ(begin(opaque), 0);
  EXPECT_EQ(opaque->bits_per_pixel, 24);
  EXPECT_EQ(opaque->row_length, 6);
  EXPECT_EQ(opaque->data_size, 12);
  EXPECT_EQ(opaque->pixel_flag, 0);
  EXPECT_EQ(std::vector<uint8_t>(opaque->pixels, opaque->pixels + 12),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}));
  PngRead png = read_png_file(image_file("out_1.png"));
  EXPECT_EQ(png.color_type, 2);
  EXPECT_EQ(png.at(1, 1), 0x010203FFu);

  ImageRecord* clear = keep(TestImage::direct(2, 2, 4, rgbx, 0, 1));
  ASSERT_EQ(begin(clear), 0);
  EXPECT_EQ(clear->bits_per_pixel, 32);
  png = read_png_file(image_file("out_2.png"));
  EXPECT_EQ(png.color_type, 6);
  EXPECT_EQ(png.at(0, 0), 0x0A141E63u);
  EXPECT_EQ(png.at(0, 1), 0x46505A00u);

  const int64_t ink = add_color("#102030;");
  const int64_t paper = add_color("#FFFFFF;");
  auto* ink_record = static_cast<zolpdsvg::ColorRecord*>(zolpdsvg::yugprsget(W->color_resources, ink));
  auto* paper_record = static_cast<zolpdsvg::ColorRecord*>(zolpdsvg::yugprsget(W->color_resources, paper));
  ink_record->actual[0] = 0x1010, ink_record->actual[1] = 0x2020, ink_record->actual[2] = 0x3030;
  paper_record->actual[0] = paper_record->actual[1] = paper_record->actual[2] = 0xFFFF;
  const int64_t live = task().pool().live_blocks();
  ImageRecord* mapped = keep(TestImage::by_handles(3, 1, {0, 1, 0}, {ink, paper}));
  ASSERT_EQ(begin(mapped), 0);
  EXPECT_EQ(mapped->kind, zolhost::kImageColorHandles) << "the driver's palette is not left in the record";
  EXPECT_EQ(mapped->palette, nullptr);
  EXPECT_EQ(task().pool().live_blocks(), live + 1) << "only the id text stays";
  png = read_png_file(image_file("out_3.png"));
  EXPECT_EQ(png.color_type, 3);
  EXPECT_EQ(png.at(0, 0), 0x102030FFu);
  EXPECT_EQ(png.at(1, 0), 0xFFFFFFFFu);

  TestImage own = TestImage::by_handles(2, 1, {1, 0}, {ink, paper});
  own.palette.assign(2, {1, 1, 1});
  own.repoint();
  ImageRecord* supplied = keep(own);
  ASSERT_EQ(begin(supplied), 0);
  EXPECT_EQ(supplied->kind, zolhost::kImagePalette);
  EXPECT_EQ(supplied->palette[0].green, 0x2020);
  EXPECT_EQ(supplied->palette[1].blue, 0xFFFF);
  EXPECT_EQ(read_png_file(image_file("out_4.png")).at(0, 0), 0xFFFFFFFFu);
  end();
}

// Records the image writer cannot take, and what begin-image refuses
// before it sizes a buffer from them: a failure status, no file, no
// markup, the id text attached all the same.
TEST_F(ImageDefinition, RecordsThatCannotBeWrittenFailCleanly) {
  struct Case {
    const char* name;
    std::function<void(TestImage*)> change;
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"kind 2", [](TestImage* t) { t->record.kind = 2; }, zolhost::kImageUnsupported},
      {"16 bits per pixel", [](TestImage* t) { t->record.bits_per_pixel = 16; }, zolhost::kImageUnsupported},
      {"32-bit rows shorter than the width",
       [](TestImage* t) {
         t->record.bits_per_pixel = 32;
         t->record.row_length = 8;
       },
       zolhost::kImageSize},
      {"32-bit rows not whole pixels",
       [](TestImage* t) {
         t->record.bits_per_pixel = 32;
         t->record.row_length = 14;
       },
       zolhost::kImageSize},
      {"32-bit data shorter than its rows",
       [](TestImage* t) {
         t->record.bits_per_pixel = 32;
         t->record.row_length = 12;
         t->record.data_size = 23;
       },
       zolhost::kImageSize},
      {"32-bit without pixels",
       [](TestImage* t) {
         t->record.bits_per_pixel = 32;
         t->record.row_length = 12;
         t->record.pixels = nullptr;
       },
       zolhost::kImageSize},
      {"negative width", [](TestImage* t) { t->record.width = -3; }, zolhost::kImageSize},
      {"handles: none", [](TestImage* t) { t->record.kind = 3, t->record.palette_count = 0; }, zolhost::kImageSize},
      {"handles: too many", [](TestImage* t) { t->record.kind = 3, t->record.palette_count = 257; },
       zolhost::kImageSize},
      {"handles: count without handles", [](TestImage* t) { t->record.kind = 3, t->record.palette_count = 2; },
       zolhost::kImageSize},
      {"handles: unknown handle",
       [](TestImage* t) {
         t->handles = {0, 4242};
         t->record.kind = 3;
         t->record.palette_count = 2;
         t->repoint();
       },
       zolhost::kUnknownColor},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage t = TestImage::direct(3, 2, 3, std::vector<uint8_t>(24, 0x55));
    c.change(&t);
    ImageRecord* image = keep(t);
    clear_written();
    EXPECT_EQ(begin(image), c.status);
    EXPECT_EQ(written(), "");
    EXPECT_NE(image->id_text, nullptr);
    EXPECT_EQ(image->device, handle());
    EXPECT_TRUE(writer_released());
  }
  EXPECT_EQ(png_files(), std::vector<std::string>{});
  end();
}

// Every host step made to fail in turn: the step's status (the image
// writer's own failures as 0x8000080B), nothing of the image in the
// document, no PNG file (not even half of one), no module, instance or
// file reference left, no pool block but the id text, and a document
// that still ends sound and valid. The last step's failure comes after
// the file and the definition are written.
TEST_F(ImageDefinition, EachFailingHostStepLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(zolhost::Host&)> inject;
    int32_t status;
    bool written;
  };
  const std::vector<Case> cases = {
      {"output's information", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxrinfo", 1); }, zolhost::kFileOpen,
       false},
      {"name split", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxname2", 1); }, zolhost::kFileOpen, false},
      {"path", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxname", 1); }, zolhost::kFileOpen, false},
      {"file assignment", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxrasgn", 1); }, zolhost::kFileOpen,
       false},
      {"module load", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "wiloadv", 1); }, zolhost::kImageWriter,
       false},
      {"interface", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "viidb2g", 1); }, zolhost::kImageWriter,
       false},
      {"instance", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "instance", 1); }, zolhost::kImageWriter,
       false},
      {"initialisation", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "init", 1); }, zolhost::kImageRequest,
       false},
      {"take", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "9302", 1); }, zolhost::kImageRequest, false},
      {"scale", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "5008", 1); }, zolhost::kImageRequest, false},
      {"image file's information", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxrinfo", 2); },
       zolhost::kFileOpen, false},
      {"write", [](zolhost::Host& h) { zolhost::fail_image_writer(h, "4020", 1); }, zolhost::kFileIo, false},
      {"release of the reference", [](zolhost::Host& h) { zolhost::fail_file_call(h, "yxrdasg", 1); },
       zolhost::kFileOpen, true},
  };
  for (const char* options : {"", kGzip}) {
    SCOPED_TRACE(*options != '\0' ? "in memory" : "direct");
    open(options);
    const int64_t live = task().pool().live_blocks();
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ImageRecord* image = rgb_image();
      zolpdsvg::yugsime(image, 4, 6, 0);
      clear_written();
      c.inject(host());
      W->nothing_drawn = 1;
      EXPECT_EQ(begin(image), c.status);
      ++n;
      EXPECT_EQ(W->nothing_drawn, 0);
      EXPECT_STREQ(image->id_text, ("Image" + std::to_string(n)).c_str());
      EXPECT_EQ(image->device, handle()) << "release-image finds the pool";
      EXPECT_EQ(written(), c.written ? definition(image->id_text, 6, 4, "out_" + std::to_string(n) + ".png") : "");
      EXPECT_EQ(png_files(), c.written ? std::vector<std::string>{"out_" + std::to_string(n) + ".png"}
                                       : std::vector<std::string>{});
      EXPECT_TRUE(writer_released());
      EXPECT_EQ(zolpdsvg::yuguime(image), 0);
      EXPECT_EQ(task().pool().live_blocks(), live);
      for (const std::string& f : png_files()) std::filesystem::remove(file(f));
      zolhost::fail_file_call(host(), "yxrinfo", 0);
    }
    end();
    // A file written whole is held until its document is delivered.
    for (const std::string& f : png_files()) std::filesystem::remove(file(f));
  }
}

// Each allocation of begin-image made to fail in turn (the id text, the
// temporary pixel buffer, the palette): out of memory, nothing written,
// nothing left; the call after it succeeds.
TEST_F(ImageDefinition, EachFailingAllocationLeavesNothingBehind) {
  open();
  const int64_t ink = add_color("#102030;");
  struct Case {
    const char* name;
    TestImage image;
  };
  const std::vector<Case> cases = {
      {"24-bit", TestImage::direct(2, 1, 3, {1, 2, 3, 4, 5, 6})},
      {"32-bit repacked", TestImage::direct(2, 1, 4, {1, 2, 3, 0, 4, 5, 6, 0})},
      {"colours by handle", TestImage::by_handles(2, 1, {0, 0}, {ink})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t live = task().pool().live_blocks();
    for (FailureSweep sweep(FailureSweep::kAllocations); sweep.next();) {
      SCOPED_TRACE(sweep.n());
      ImageRecord* image = keep(c.image);
      clear_written();
      sweep.arm(task().pool());
      const int32_t status = begin(image);
      sweep.disarm();
      if (!sweep.reached()) {
        EXPECT_EQ(status, 0);
        EXPECT_GT(sweep.n(), 1);
        EXPECT_EQ(zolpdsvg::yuguime(image), 0);
        continue;
      }
      EXPECT_EQ(status, zolhost::kOutOfMemory);
      EXPECT_EQ(written(), "");
      EXPECT_TRUE(writer_released());
      EXPECT_EQ(zolpdsvg::yuguime(image), 0);
      EXPECT_EQ(task().pool().live_blocks(), live);
      ASSERT_LT(sweep.n(), 10);
    }
    for (const std::string& f : png_files()) std::filesystem::remove(file(f));
  }
  end();
}

// An output that is no file: the call answers 0 and writes nothing, yet
// the id text is attached and the number used. What the output is stays
// fixed while the document is open: another flags word is refused, and
// the next image gets no file either.
TEST_F(ImageDefinition, AnOutputThatIsNoFileGetsNoImageFiles) {
  ASSERT_EQ(zolhost::set_output_flags(host(), device(), 2), zolhost::kOk);
  open();
  ImageRecord* first = rgb_image();
  EXPECT_EQ(begin(first), 0);
  EXPECT_STREQ(first->id_text, "Image1");
  EXPECT_EQ(first->state, zolhost::kImageBegun);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(png_files(), std::vector<std::string>{});
  EXPECT_EQ(zolhost::set_output_flags(host(), device(), 0), zolhost::kDocumentOpen);
  EXPECT_EQ(zolhost::set_output_flags(host(), device(), 2), zolhost::kOk);
  ImageRecord* second = rgb_image();
  EXPECT_EQ(begin(second), 0);
  EXPECT_STREQ(second->id_text, "Image2");
  EXPECT_EQ(written(), "");
  EXPECT_EQ(png_files(), std::vector<std::string>{});
  end();
}

// Ids stay unique past seven digits; the last number is refused rather
// than reused.
TEST_F(ImageDefinition, IdsStayUniquePastSevenDigits) {
  open();
  W->counters.image = 9999999;
  ImageRecord* image = rgb_image();
  ASSERT_EQ(begin(image), 0);
  EXPECT_STREQ(image->id_text, "Image10000000");
  EXPECT_EQ(written(), definition("Image10000000", 3, 2, "out_10000000.png"));
  W->counters.image = INT32_MAX - 1;
  ImageRecord* last = rgb_image();
  ASSERT_EQ(begin(last), 0);
  EXPECT_STREQ(last->id_text, "Image2147483647");
  clear_written();
  ImageRecord* more = rgb_image();
  EXPECT_EQ(begin(more), zolpdsvg::kImageNumbersUsedUp);
  EXPECT_EQ(more->id_text, nullptr);
  EXPECT_EQ(written(), "");
  end();
}

// Beginning a record again gives it a new number, file and definition and
// frees the earlier id text; release frees the id text once (a second
// release finds none); with a failure status recorded in the document the
// entries answer it and change nothing.
TEST_F(ImageDefinition, BeginAgainReleaseAndTheStickyStatus) {
  open();
  ImageRecord* image = rgb_image();
  ASSERT_EQ(begin(image), 0);
  const int64_t live = task().pool().live_blocks();
  ASSERT_EQ(begin(image), 0);
  EXPECT_STREQ(image->id_text, "Image2");
  EXPECT_EQ(task().pool().live_blocks(), live) << "the first id text is freed";
  EXPECT_TRUE(exists("out_2.png"));
  EXPECT_EQ(zolpdsvg::yuguime(image), 0);
  EXPECT_EQ(image->id_text, nullptr);
  EXPECT_EQ(task().pool().live_blocks(), live - 1);
  EXPECT_EQ(zolpdsvg::yuguime(image), 0);

  ASSERT_EQ(begin(image), 0);
  clear_written();
  W->outcome.stored = zolhost::kFileIo;
  W->nothing_drawn = 1;
  const int32_t counter = W->counters.image;
  EXPECT_EQ(begin(image), zolhost::kFileIo);
  EXPECT_EQ(zolpdsvg::yuguime(image), zolhost::kFileIo);
  EXPECT_STREQ(image->id_text, "Image3");
  EXPECT_EQ(draw(image, 0, 0, 10, 10), zolhost::kFileIo);
  EXPECT_EQ(W->counters.image, counter);
  EXPECT_EQ(W->nothing_drawn, 1);
  EXPECT_EQ(written(), "");
  W->outcome.stored = 0;
  W->nothing_drawn = 0;
  EXPECT_EQ(zolpdsvg::yugsime(nullptr, 1, 1, 1), zolhost::kImageRequest);
  EXPECT_EQ(zolpdsvg::yuguime(nullptr), zolhost::kImageRequest);
  EXPECT_EQ(begin(nullptr), zolhost::kImageRequest);
  end();
}

// Release after the document has ended still frees the id text into the
// device's pool; an id text with no device recorded is not the driver's
// and is only forgotten.
TEST_F(ImageDefinition, ReleaseAfterTheDocumentEnded) {
  open();
  ImageRecord* image = rgb_image();
  ASSERT_EQ(begin(image), 0);
  TestImage foreign = TestImage::direct(1, 1, 3, {1, 2, 3});
  char text[] = "Image9";
  foreign.record.id_text = text;
  EXPECT_EQ(zolpdsvg::yuguime(&foreign.record), 0);
  EXPECT_EQ(foreign.record.id_text, nullptr);
  EXPECT_EQ(end_document(), 0);
  EXPECT_NE(image->id_text, nullptr);
  EXPECT_EQ(zolpdsvg::yuguime(image), 0);
  EXPECT_EQ(image->id_text, nullptr);
}

// Begin-image first finishes what the last drawing call left open (an
// open path, an aggregate's group); the definition's first line then
// begins without a line end of its own, however long the line was.
TEST_F(ImageDefinition, FinishesThePendingElementFirst) {
  open();
  zolpdsvg::open_group(W, 5, 5);
  zolpdsvg::svg_begin(W, "<path d=\"");
  zolpdsvg::svg_append(W, "M1 1L2 2");
  W->element.path_open = W->element.path_data_open = 1;
  W->column = 300;
  clear_written();
  ASSERT_EQ(begin(rgb_image()), 0);
  const std::string text = written();
  EXPECT_NE(text.find("\"/>\r\n</g>\r\n<defs>\r\n<image id=\"Image1\""), std::string::npos) << text;
  EXPECT_EQ(W->element.path_open, 0);
  EXPECT_EQ(W->element.group_open, 0);
  end();
}

}  // namespace
}  // namespace zoltest
