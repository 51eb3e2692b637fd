// A document opened as the lifecycle tests open one (SVG 1.1 with its
// document type), whose picture has the host's delivery object, for the
// image entries; the images a test makes are released before the document
// ends, and the ended document is checked sound and valid against its
// document type. Image files land beside the output (`dir()`).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "../document/document_fixture.h"
#include "../lifecycle/lifecycle_fixture.h"
#include "binding/entries.h"
#include "host_files.h"
#include "host_images.h"
#include "png_check.h"
#include "test_image.h"

namespace zoltest {

// The options of a document that declares the SVG 1.1 document type.
inline const char* const kValidSvg11 = "Version = \"SVG 1.1\"\nDTD = 1";

class ImageFixture : public LifecycleFixture {
 protected:
  ImageFixture() { zolhost::attach_delivery_object(host(), picture()); }

  void TearDown() override {
    release_images();
    LifecycleFixture::TearDown();
    assignments_ = 1;  // the output's own reference
    EXPECT_TRUE(writer_released());
  }

  // Opens a document with these options (SVG 1.1 with its document type
  // first) and marks what is written from here on.
  void open(const std::string& values = "") {
    open_document(std::string(kValidSvg11) + "\n" + values);
    clear_written();
    assignments_ = zolhost::file_assignment_count(host());
  }

  // Sends the device's output to `name` in the test's folder.
  void set_output(const std::string& name) {
    output_ = file(name);
    zolhost::set_output_path(host(), device(), output_);
  }

  // A test image kept until the document ends.
  zolhost::ImageRecord* keep(const TestImage& image) {
    images_.push_back(image);
    return &images_.back().record;
  }
  zolhost::ImageRecord* rgb_image(int width = 3, int height = 2) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
      pixels.push_back(static_cast<uint8_t>(40 * i));
      pixels.push_back(static_cast<uint8_t>(255 - 40 * i));
      pixels.push_back(static_cast<uint8_t>(7 * i));
    }
    return keep(TestImage::direct(width, height, 3, pixels));
  }

  int32_t begin(zolhost::ImageRecord* image) { return zolpdsvg::yugbime(handle(), image); }
  int32_t draw(zolhost::ImageRecord* image, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w = 0,
               int32_t h = 0) {
    return zolpdsvg::yugwime(image, sx, sy, handle(), x, y, w, h);
  }

  // Releases every kept image's id text.
  void release_images() {
    for (TestImage& image : images_)
      if (image.record.id_text != nullptr) {
        EXPECT_EQ(zolpdsvg::yuguime(&image.record), 0);
      }
  }

  // Releases the images, ends the document (answering 0) and returns the
  // delivered text, checked sound and valid against its document type.
  std::string end() {
    release_images();
    const bool compressed = W->settings.compression_method == zolpdsvg::kCompressInMemory;
    EXPECT_EQ(end_document(), 0);
    assignments_ = zolhost::file_assignment_count(host());
    std::string text = read_file(output_.empty() ? destination_path() : output_);
    if (compressed) {
      bool ok = false;
      text = inflate_text(text, &ok);
      EXPECT_TRUE(ok);
    }
    EXPECT_SVG_SOUND(text);
    const std::string path = dir() + "/ended.svg";
    write_file(path, text);
    EXPECT_EQ(dtd_errors(path), "");
    std::filesystem::remove(path);
    return text;
  }

  std::string file(const std::string& name) const { return dir() + "/" + name; }
  // Where the image file of that name is now: until its document is
  // delivered, the file the host holds beside it.
  std::string image_file(const std::string& name) { return zolhost::written_file(host(), file(name)); }
  bool exists(const std::string& name) { return std::filesystem::exists(image_file(name)); }
  // PNG files of the output's folder, by name: those in it and those held
  // for it.
  std::vector<std::string> png_files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
    for (const std::string& held : zolhost::held_files(host())) {
      const std::filesystem::path path(held);
      if (path.parent_path() == dir() && std::find(names.begin(), names.end(), path.filename()) == names.end())
        names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // No image writer module or instance is left, and no file reference is
  // assigned beyond those of the output.
  ::testing::AssertionResult writer_released() {
    if (zolhost::image_writer_modules(host()) != 0) return ::testing::AssertionFailure() << "a module is loaded";
    if (zolhost::image_writer_instances(host()) != 0) return ::testing::AssertionFailure() << "an instance is left";
    if (zolhost::file_assignment_count(host()) != assignments_)
      return ::testing::AssertionFailure() << zolhost::file_assignment_count(host()) << " file references assigned";
    return ::testing::AssertionSuccess();
  }

 private:
  std::deque<TestImage> images_;
  std::string output_;
  int64_t assignments_ = 1;
};

// The four lines of an image's definition.
inline std::string definition(const std::string& id, int width, int height, const std::string& href) {
  return "<defs>\r\n<image id=\"" + id + "\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" xlink:href=\"" + href + "\">\r\n</image>\r\n</defs>\r\n";
}

}  // namespace zoltest
