// What a program changes of a device's output, through the loaded module,
// before the opening or in the middle of a document (after its image): the
// flags word of an output that is no file and the release of the output
// reference follow the destination's rule. Before the opening each is
// taken for the document that follows; in the middle each is refused with
// kDocumentOpen, nothing changed, and the document arrives whole at its
// path with its image. An output that is no file gets no image file and
// no image markup, never a reference to a definition it lacks; a
// reference let go has no path, which the end of its document names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host/status.h"
#include "host_files.h"
#include "host_tasks.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "test_image.h"

namespace zoltest {
namespace {

using zolhost::DeviceHandle;

class OutputRules : public ModuleFixture {
 protected:
  TempFolder temp_{"zoloutputrules"};
};

TEST_F(OutputRules, TheOutputsFlagsAndReferenceFollowTheDestinationRule) {
  const std::string reference = device().output_reference();
  const auto flags = [&] { return zolhost::set_output_flags(host(), device(), 2); };
  const auto release = [&] { return zolhost::release_output_reference(host(), reference.data()); };
  const struct {
    const char* name;
    std::function<int32_t()> change;
    bool mid_document;
    int32_t answer;
    bool image_file;  // the document has its image (file and markup)
  } cases[] = {
      {"no file before the opening", flags, false, zolhost::kOk, false},
      {"no file mid-document", flags, true, zolhost::kDocumentOpen, true},
      {"the reference released mid-document", release, true, zolhost::kDocumentOpen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_.file("a.svg");
    ASSERT_EQ(zolhost::set_output_path(host(), device(), path), zolhost::kOk);
    ASSERT_EQ(zolhost::set_output_flags(host(), device(), 0), zolhost::kOk);
    if (!c.mid_document) {
      EXPECT_EQ(c.change(), c.answer);
    }
    DeviceHandle* h = handle();
    ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
    dev().yugeras(h);
    ASSERT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
    TestImage picture = TestImage::direct(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(dev().yugbime(h, &picture.record), 0);
    if (c.mid_document) {
      EXPECT_EQ(c.change(), c.answer);
    }
    EXPECT_EQ(dev().yugwime(&picture.record, 0, 0, h, 100, 10, 40, 40), 0);
    EXPECT_EQ(dev().yuguime(&picture.record), 0);
    dev().yugflsh(h);
    ASSERT_EQ(dev().yugfesl(record()), 0);
    EXPECT_EQ(zolhost::output_path(host(), reference.data()), path);
    const std::string svg = read_file(path);
    EXPECT_SVG_SOUND(svg);
    EXPECT_NE(svg.find("<rect"), std::string::npos);
    if (c.image_file) {
      EXPECT_NE(svg.find("<image"), std::string::npos) << svg;
      EXPECT_NE(svg.find("xlink:href=\"#Image1\""), std::string::npos) << svg;
      EXPECT_EQ(names_in(temp_.path()), (std::vector<std::string>{"a.svg", "a_1.png"}));
    } else {
      // Neither a definition nor a reference to one.
      EXPECT_EQ(svg.find("<image"), std::string::npos) << svg;
      EXPECT_EQ(svg.find("<use"), std::string::npos) << svg;
      EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{"a.svg"});
    }
    for (const std::string& name : names_in(temp_.path())) std::remove(temp_.file(name).c_str());
  }
  // Released before an opening, the reference has no path: the document
  // that follows cannot open its output, and says so.
  EXPECT_EQ(release(), zolhost::kOk);
  EXPECT_EQ(zolhost::output_path(host(), reference.data()), "");
  DeviceHandle* h = handle();
  ASSERT_EQ(dev().yuggpre(&h, nullptr, nullptr, 200, 100, 0, env()), 0);
  dev().yugeras(h);
  ASSERT_EQ(dev().yugrect(h, 10, 10, 50, 30, 1), 0);
  EXPECT_EQ(dev().yugfesl(record()), zolhost::kFileOpen);
  ASSERT_FALSE(host().log().empty());
  EXPECT_EQ(host().log().back(), "ERROR: status 0x80001001 (a file could not be opened): cannot write the output " +
                                     reference.substr(0, reference.find(' ')) +
                                     ": no path is assigned to it (set_output_path).");
  EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{});
  EXPECT_TRUE(pools_empty());
}

}  // namespace
}  // namespace zoltest
