// The substitute host's image writer "ZOLZIMG ": loading, instances, the
// pixel formats it takes, scaling, PNG files read back with libpng and
// checked with pngcheck, and its refusals; the output delivery object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/images.h"
#include "host/methods.h"
#include "host/pictures.h"
#include "host_images.h"
#include "png_check.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {
namespace {

// Drives the image writer through a caller's whole sequence: load the module, get its interface
// routine, make and initialise an instance, take an image, perhaps scale it, write it, then
// release the instance and unload the module. Operations all pass through one routine of the
// instance, which gets a number and an array of argument pointers. Results are judged by status,
// by the files found in a temporary folder and by the host's own counts and call records. The last
// test reaches the delivery object through its method table. HOST_CALL builds the function type
// and the slot from one name, so they cannot disagree.
#define HOST_CALL(name) reinterpret_cast<zolhost::name##_fn*>(host().service(zolhost::kService_##name))

using zolhost::ImageRecord;
using zolhost::ImageWriter;

class ImageWriterTest : public HostFixture {
 protected:
  // Runs after each test body, so a test that forgets to release an instance or unload a module
  // fails here even when its own checks hold.
  void TearDown() override {
    EXPECT_EQ(zolhost::image_writer_modules(host()), 0);
    EXPECT_EQ(zolhost::image_writer_instances(host()), 0);
  }

  // Loads the module and makes an initialised instance, as a caller does.
  ImageWriter* open_writer(int32_t options = zolhost::kImageWriterReplace) {
    void* module = nullptr;
    EXPECT_EQ(HOST_CALL(wiloadv)(&module, "ZOLZIMG ", 16384, 1, 0, 1), 0);
    void* routine = nullptr;
    EXPECT_EQ(HOST_CALL(viidb2g)(module, &routine), 0);
    ImageWriter* w = reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0);
    // An EXPECT with a branch, because ASSERT cannot be used in a function that returns a value.
    // Without an instance the module is unloaded at once, which keeps the module count balanced.
    EXPECT_NE(w, nullptr);
    if (w == nullptr) {
      HOST_CALL(widelet)(module, 0);
      return nullptr;
    }
    // Kept on the instance so that close_writer can find the module to unload.
    w->module = module;
    // Added to the bits the instance came with, and before init. Passing 0 adds nothing, which is
    // how a test leaves out the replace option.
    w->options |= options;
    EXPECT_EQ(w->init(w, w->context), 0);
    return w;
  }
  void close_writer(ImageWriter* w) {
    // Read before the release, since the instance must not be touched afterwards. The instance
    // goes first, its module second.
    void* module = w->module;
    EXPECT_EQ(w->release(w), 0);
    EXPECT_EQ(HOST_CALL(widelet)(module, 0), 0);
  }
  static int32_t take(ImageWriter* w, ImageRecord* r) {
    // Here the array entry is the record pointer itself, while scale passes the addresses of its
    // two numbers.
    void* args[] = {r};
    return w->operation(w, zolhost::kImageTake, 1, args);
  }
  static int32_t scale(ImageWriter* w, double width, double height) {
    // The addresses are those of the parameters, which live until the call has returned.
    void* args[] = {&width, &height};
    return w->operation(w, zolhost::kImageScale, 2, args);
  }
  static int32_t write(ImageWriter* w, const std::string& path, const char* options = "format=PNG") {
    void* args[] = {const_cast<char*>(path.c_str()), const_cast<char*>(options)};
    return w->operation(w, zolhost::kImageWriteFile, 2, args);
  }
  // Takes, scales when `scaled`, writes: the status of the first that fails.
  int32_t write_image(ImageRecord* r, const std::string& path, bool scaled = false, double width = 0,
                      double height = 0) {
    ImageWriter* w = open_writer();
    int32_t status = take(w, r);
    if (status == 0 && scaled) status = scale(w, width, height);
    if (status == 0) status = write(w, path);
    // Reached whichever step failed, so a refused image leaves no instance or module behind.
    close_writer(w);
    return status;
  }
  std::string path(const std::string& name) const { return folder_.file(name); }
  // Files in the folder, besides those named.
  int files_in_folder() const {
    // Counts every entry directly in the folder, so a temporary left beside the target shows up
    // too.
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_.path())) ++n;
    return n;
  }

  TempFolder folder_{"zolimg"};
};

// Each pixel format the writer takes, written and read back with libpng:
// the same pixels (with alpha where the record has it), the PNG colour
// type that keeps them, and a file pngcheck accepts.
TEST_F(ImageWriterTest, EachPixelFormatRoundTrips) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 150, 100, 1, 2, 3};
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
  struct Case {
    const char* name;
    TestImage image;
    int color_type;
    std::vector<uint32_t> expected;  // 0xRRGGBBAA, row after row
  };
  // Both 32-bit cases use the same bytes: with the last argument 1 the fourth byte is kept as
  // alpha and the PNG type is 6, with 0 it is ignored and the pixels are opaque, type 2. Padded
  // rows have 9 bytes of pixels in 12. Palette entries hold 16 bits a channel, of which the upper
  // byte is kept: index 2 is {0x1234, 0x5678, 0x9ABC} and reads back as 0x12569AFF.
  const std::vector<Case> cases = {
      {"24-bit direct", TestImage::direct(3, 2, 3, rgb), 2,
       {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x0A141EFF, 0xC89664FF, 0x010203FF}},
      {"24-bit direct, rows padded", TestImage::direct(3, 2, 3, rgb, 12), 2,
       {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x0A141EFF, 0xC89664FF, 0x010203FF}},
      {"32-bit with alpha", TestImage::direct(2, 2, 4, rgba, 0, 1), 6,
       {0xFF0000FF, 0x00FF0080, 0x0000FF00, 0x0A141EFF}},
      {"32-bit, fourth byte unused", TestImage::direct(2, 2, 4, rgba, 0, 0), 2,
       {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x0A141EFF}},
      {"8-bit indexed", TestImage::indexed(3, 1, {2, 0, 1}, {{0xFFFF, 0, 0}, {0, 0x80FF, 0}, {0x1234, 0x5678, 0x9ABC}}),
       3, {0x12569AFF, 0xFF0000FF, 0x008000FF}},
  };
  int n = 0;
  // Copied, because the list is const and write_image takes a pointer to a record that is not.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("round" + std::to_string(n++) + ".png");
    ASSERT_EQ(write_image(&c.image.record, file), 0);
    EXPECT_EQ(zoltest::pngcheck_report(file), "");
    const zoltest::PngRead png = zoltest::read_png_file(file);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.color_type, c.color_type);
    EXPECT_EQ(png.bit_depth, c.color_type == 3 ? 2 : 8) << "a palette of 3 takes 2 bits";
    // Stops here on a wrong size, as the loop below would otherwise index past the expected
    // pixels.
    ASSERT_EQ(png.width * png.height, static_cast<int>(c.expected.size()));
    // Pixels are numbered row after row: in a 3 by 2 image, i = 4 is column 1 of row 1, expected
    // as 0xC89664FF.
    for (int i = 0; i < png.width * png.height; ++i)
      EXPECT_EQ(png.at(i % png.width, i / png.width), c.expected[i]) << "pixel " << i;
  }
  struct stat info {};
  ASSERT_EQ(::stat(path("round0.png").c_str(), &info), 0);
  // The mask leaves only the permission bits: the owner may write, everyone may read.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Scaling gives the size asked for (rounded), keeps a plain colour plain,
// averages what it shrinks, and lets no colour of a transparent pixel
// bleed into its neighbours; an indexed image scaled becomes a colour one.
TEST_F(ImageWriterTest, ScaledImagesHaveTheRequestedSizeAndSoundColours) {
  struct Case {
    const char* name;
    TestImage image;
    double width, height;
    int expected_width, expected_height;
    std::vector<std::pair<std::pair<int, int>, uint32_t>> pixels;  // (x, y) -> colour
  };
  // A height of 40.4 rounds to 40. Black and white average to 127.5, stored as 0x80. In the
  // transparent case only the alpha is halved, to 0x80: colours are weighted by alpha, so the red
  // pixel with alpha 0 adds nothing and white stays white, where a plain average would have
  // lowered green and blue.
  const std::vector<Case> cases = {
      {"plain colour grows", TestImage::direct(2, 2, 3, std::vector<uint8_t>(12, 0x40)), 30, 40.4, 30, 40,
       {{{0, 0}, 0x404040FF}, {{29, 39}, 0x404040FF}, {{15, 20}, 0x404040FF}}},
      {"black and white shrink to grey", TestImage::direct(2, 1, 3, {0, 0, 0, 255, 255, 255}), 1, 1, 1, 1,
       {{{0, 0}, 0x808080FF}}},
      {"corners keep their colours",
       TestImage::direct(2, 2, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}), 8, 8, 8, 8,
       {{{0, 0}, 0xFF0000FF}, {{7, 0}, 0x00FF00FF}, {{0, 7}, 0x0000FFFF}, {{7, 7}, 0xFFFFFFFF}}},
      {"transparent red does not tint white", TestImage::direct(2, 1, 4, {255, 0, 0, 0, 255, 255, 255, 255}, 0, 1),
       1, 1, 1, 1, {{{0, 0}, 0xFFFFFF80}}},
      {"indexed grows as colour",
       TestImage::indexed(1, 1, {0}, {{0xFFFF, 0x8000, 0}}), 3, 2, 3, 2, {{{2, 1}, 0xFF8000FF}}},
  };
  int n = 0;
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("scaled" + std::to_string(n++) + ".png");
    ASSERT_EQ(write_image(&c.image.record, file, true, c.width, c.height), 0);
    EXPECT_EQ(zoltest::pngcheck_report(file), "");
    const zoltest::PngRead png = zoltest::read_png_file(file);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, c.expected_width);
    EXPECT_EQ(png.height, c.expected_height);
    for (const auto& [at, colour] : c.pixels)
      EXPECT_EQ(png.at(at.first, at.second), colour) << at.first << "," << at.second;
  }
}

// What the writer refuses, with a clear status, and no file left behind.
TEST_F(ImageWriterTest, RefusesWhatItCannotWrite) {
  const std::vector<uint8_t> rgb(12, 0x80);
  // A 2 by 2 image of 3 bytes a pixel: rows of 6 bytes, 12 in all. This is why a row length of 5
  // and a data size of 11 are each one byte too short.
  auto base = [&] { return TestImage::direct(2, 2, 3, rgb); };
  struct Case {
    const char* name;
    std::function<void(TestImage*)> change;
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"kind 3 (handles, no palette)", [](TestImage* t) { t->record.kind = 3; }, zolhost::kImageUnsupported},
      {"kind 2", [](TestImage* t) { t->record.kind = 2; }, zolhost::kImageUnsupported},
      {"direct at 16 bits", [](TestImage* t) { t->record.bits_per_pixel = 16; }, zolhost::kImageUnsupported},
      {"palette kind at 24 bits", [](TestImage* t) { t->record.kind = 0; }, zolhost::kImageUnsupported},
      {"no width", [](TestImage* t) { t->record.width = 0; }, zolhost::kImageSize},
      {"negative height", [](TestImage* t) { t->record.height = -2; }, zolhost::kImageSize},
      {"rows shorter than the pixels", [](TestImage* t) { t->record.row_length = 5; }, zolhost::kImageSize},
      {"data shorter than the rows", [](TestImage* t) { t->record.data_size = 11; }, zolhost::kImageSize},
      {"no pixels", [](TestImage* t) { t->record.pixels = nullptr; }, zolhost::kImageSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh image for each case, so that one case's change does not carry over into the next.
    TestImage t = base();
    c.change(&t);
    EXPECT_EQ(write_image(&t.record, path("refused.png")), c.status);
  }
  // Indexed images: palette sizes and indices.
  std::vector<zolhost::ImagePaletteEntry> big(257, {0, 0, 0});
  struct Indexed {
    const char* name;
    TestImage image;
    int32_t status;
  };
  // A palette needs 1 to 256 entries, as many as an 8-bit index can reach. Its indices count from
  // 0, so with two entries the index 2 is already outside.
  std::vector<Indexed> indexed = {
      {"empty palette", TestImage::indexed(1, 1, {0}, {}), zolhost::kImageSize},
      {"palette of 257", TestImage::indexed(1, 1, {0}, big), zolhost::kImageSize},
      {"index past the palette", TestImage::indexed(2, 1, {0, 2}, {{0, 0, 0}, {1, 1, 1}}), zolhost::kImageSize},
  };
  for (Indexed& c : indexed) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_image(&c.image.record, path("refused.png")), c.status);
  }
  // Scales it cannot take.
  for (double bad : {0.0, 0.4, -3.0, 32768.0, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(bad);
    TestImage t = base();
    // The bad value stands once as the width and once as the height, with 10 for the other, so
    // each side is checked by itself. 0.4 is refused as well, since it would round to 0.
    EXPECT_EQ(write_image(&t.record, path("refused.png"), true, bad, 10), zolhost::kImageSize);
    EXPECT_EQ(write_image(&t.record, path("refused.png"), true, 10, bad), zolhost::kImageSize);
  }
  TestImage t = base();
  // Both sides are below the 32768 refused above, but together they ask for 400,000,000 pixels,
  // which is refused too.
  EXPECT_EQ(write_image(&t.record, path("refused.png"), true, 20000, 20000), zolhost::kImageSize);
  // Operations out of order, unknown, or without their arguments.
  ImageWriter* w = open_writer();
  // Nothing has been taken yet, so there is no image to scale or write.
  EXPECT_EQ(scale(w, 4, 4), zolhost::kImageRequest);
  EXPECT_EQ(write(w, path("refused.png")), zolhost::kImageRequest);
  EXPECT_EQ(w->operation(w, 1234, 0, nullptr), zolhost::kImageRequest);
  // The argument count has to be checked before the array is read, which is null here.
  EXPECT_EQ(w->operation(w, zolhost::kImageTake, 0, nullptr), zolhost::kImageRequest);
  ASSERT_EQ(take(w, &t.record), 0);
  // The same instance goes on working after its refusals and now holds an image, so these two
  // statuses come from the format and the path alone.
  EXPECT_EQ(write(w, path("refused.png"), "format=JPEG"), zolhost::kImageUnsupported);
  EXPECT_EQ(write(w, path("no such folder/x.png")), zolhost::kFileOpen);
  close_writer(w);
  // Covers the whole test: none of the refusals above left a file or a temporary.
  EXPECT_EQ(files_in_folder(), 0);
}

// A failed write leaves neither a half-written file nor its temporary;
// without the replace option an existing file is kept, with it the file is
// replaced whole.
TEST_F(ImageWriterTest, FilesAreWrittenWholeOrNotAtAll) {
  TestImage t = TestImage::direct(2, 2, 3, std::vector<uint8_t>(12, 0x20));
  const std::string file = path("whole.png");
  // The step is named by a text, here an operation's number, and the 1 makes it fail once. The
  // take before it still succeeds, so the failure falls in the write.
  zolhost::fail_image_writer(host(), "4020", 1);
  EXPECT_EQ(write_image(&t.record, file), zolhost::kFileIo);
  EXPECT_EQ(files_in_folder(), 0);

  write_file(file, "an older file");
  ImageWriter* w = open_writer(0);
  ASSERT_EQ(take(w, &t.record), 0);
  // Without the replace option, a file already there is answered like one that cannot be opened.
  EXPECT_EQ(write(w, file), zolhost::kFileOpen);
  close_writer(w);
  // 13 is the length of the text written above, so the older file was not cut or overwritten.
  EXPECT_EQ(std::filesystem::file_size(file), 13u);

  // write_image opens its writer with the replace option, so the same path is now accepted.
  ASSERT_EQ(write_image(&t.record, file), 0);
  EXPECT_EQ(zoltest::pngcheck_report(file), "");
  EXPECT_EQ(files_in_folder(), 1);
}

// Loading knows one name; each step can be made to fail; the calls are
// recorded with what they asked for.
TEST_F(ImageWriterTest, ModuleInstanceAndInjectedFailures) {
  // Not null to begin with, so the null expected below shows that a failed load clears the
  // caller's pointer.
  void* module = reinterpret_cast<void*>(1);
  EXPECT_EQ(HOST_CALL(wiloadv)(&module, "ZOLZIMGX", 16384, 1, 0, 1), zolhost::kModuleNotFound);
  EXPECT_EQ(module, nullptr);
  // From here on each step is made to fail once and then repeated with the same objects, which
  // shows that a failure does not spoil the next attempt.
  zolhost::fail_image_writer(host(), "wiloadv", 1);
  EXPECT_EQ(HOST_CALL(wiloadv)(&module, "ZOLZIMG ", 16384, 1, 0, 1), zolhost::kModuleNotFound);
  ASSERT_EQ(HOST_CALL(wiloadv)(&module, "ZOLZIMG ", 16384, 1, 0, 1), 0);
  // Three loads were tried and one succeeded: failed loads are not counted.
  EXPECT_EQ(zolhost::image_writer_modules(host()), 1);
  void* routine = nullptr;
  zolhost::fail_image_writer(host(), "viidb2g", 1);
  EXPECT_EQ(HOST_CALL(viidb2g)(module, &routine), zolhost::kModuleNotFound);
  ASSERT_EQ(HOST_CALL(viidb2g)(module, &routine), 0);
  zolhost::fail_image_writer(host(), "instance", 1);
  // The interface routine returns no status, so a failure shows only as a null instance, and the
  // count below stays free of it.
  EXPECT_EQ(reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0), nullptr);
  ImageWriter* w = reinterpret_cast<zolhost::ImageWriterInterface>(routine)(0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(zolhost::image_writer_instances(host()), 1);
  TestImage t = TestImage::direct(2, 2, 3, std::vector<uint8_t>(12, 0x20));
  EXPECT_EQ(take(w, &t.record), zolhost::kImageRequest) << "an instance works once initialised";
  zolhost::fail_image_writer(host(), "init", 1);
  EXPECT_EQ(w->init(w, w->context), zolhost::kImageRequest);
  ASSERT_EQ(w->init(w, w->context), 0);
  zolhost::fail_image_writer(host(), "9302", 1);
  EXPECT_EQ(take(w, &t.record), zolhost::kImageRequest);
  ASSERT_EQ(take(w, &t.record), 0);
  zolhost::fail_image_writer(host(), "5008", 1);
  EXPECT_EQ(scale(w, 3, 5), zolhost::kImageRequest);
  ASSERT_EQ(scale(w, 3, 5), 0);
  EXPECT_EQ(w->release(w), 0);
  EXPECT_EQ(zolhost::image_writer_instances(host()), 0);
  EXPECT_EQ(HOST_CALL(widelet)(module, 0), 0);
  // Once unloaded the module is no longer known, so a second unload is refused, and TearDown still
  // finds the count at 0.
  EXPECT_EQ(HOST_CALL(widelet)(module, 0), zolhost::kModuleNotFound);
  const auto& calls = zolhost::image_writer_calls(host());
  ASSERT_FALSE(calls.empty());
  // The scale is still the last entry although a release and two unloads followed it, so those are
  // not recorded here.
  EXPECT_EQ(calls.back().number, zolhost::kImageScale);
  EXPECT_EQ(calls.back().width, 3);
  EXPECT_EQ(calls.back().height, 5);
}

// The delivery object answers method 4748 through its method table and
// records each file with its attributes.
TEST_F(ImageWriterTest, DeliveryObjectRecordsRegisteredFiles) {
  zolhost::PictureRecord picture{};
  zolhost::attach_delivery_object(host(), &picture);
  ASSERT_NE(picture.delivery_object, nullptr);
  // The object begins with a pointer to its method table, hence the cast to a pointer to a
  // pointer.
  auto* table = *static_cast<zolhost::MethodTable**>(picture.delivery_object);
  // The number's low bits choose the bucket: with a mask of 15, method 4748 would be in bucket 12.
  // Different numbers can share a bucket, so the chain is followed until the number itself
  // matches.
  zolhost::MethodEntry* entry = table->buckets[zolhost::kDeliverFileMethod & table->mask];
  while (entry != nullptr && entry->number != zolhost::kDeliverFileMethod) entry = entry->next;
  ASSERT_NE(entry, nullptr);
  const char* file = "/tmp/a/report_1.png";
  zolhost::DeliveryAttribute list[3] = {};
  // The fourth field is the value itself for a number, but the text's length for a text, whose
  // characters the last field points to: 19 for the path and 9 for the content type.
  list[0] = {zolhost::kDeliveryKind, zolhost::kDeliveryNumber, 0, 1, 0, nullptr};
  list[1] = {zolhost::kDeliveryPath, zolhost::kDeliveryText, 0, 19, 0, file};
  list[2] = {zolhost::kDeliveryContentType, zolhost::kDeliveryText, 0, 9, 0, "image/png"};
  auto routine = reinterpret_cast<zolhost::MethodRoutine>(entry->descriptor->routine);
  // The list travels as an integer holding its address, with the number of attributes, 3, ahead of
  // it.
  EXPECT_EQ(routine(picture.delivery_object, entry->data, entry->descriptor->context, 3,
                    reinterpret_cast<intptr_t>(list), entry->descriptor),
            0);
  zolhost::fail_delivery(host(), 1);
  EXPECT_EQ(routine(picture.delivery_object, entry->data, 0, 3, reinterpret_cast<intptr_t>(list), entry->descriptor),
            zolhost::kFileIo);
  const auto& files = zolhost::delivered_files(host());
  // Two deliveries were asked for and one was made to fail: only the successful one is recorded.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].kind, 1);
  EXPECT_EQ(files[0].path, file);
  EXPECT_EQ(files[0].content_type, "image/png");
  EXPECT_EQ(files[0].attribute_count, 3);
}

}  // namespace
}  // namespace zoltest
