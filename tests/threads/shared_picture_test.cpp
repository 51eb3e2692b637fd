// Documents open at once on the host's picture read its link areas through
// the one reader the host makes for its data set: a read one of them
// cannot finish (a routine that binds the reader failing) is that
// document's failure, answered by its end with its earlier file kept, and
// the others read on through the reader as it was, their hot spots whole.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "host/status.h"
#include "host_link_areas.h"
#include "host_registry.h"
#include "linked_module.h"
#include "step_document.h"
#include "svg_check.h"
#include "temp_folder.h"
#include "zolhost.h"

namespace {

using namespace zolhost;
using zoltest::StepDocument;

void set_up(Host& host) {
  mcn_main(host.anchor(), host.process_anchor());
  registry(host).set_integer("CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED", "Tooltips", 1);
}

std::string drawn_alone(const std::string& letter) {
  zoltest::TempFolder folder("zolpicturealone");
  Host host;
  set_up(host);
  StepDocument a(host, zoltest::linked_module_tables(), folder.file(letter + ".svg"), letter);
  for (int n = 0; n < StepDocument::kSteps; ++n) EXPECT_EQ(a.step(n), kOk) << "step " << n;
  return zoltest::read_file(folder.file(letter + ".svg"));
}

// Three documents open at once on the host's picture, their steps
// interleaved; the third's first page's read fails at each routine that
// binds the reader.
TEST(SharedPicture, AReadAnotherDocumentCannotFinishLeavesTheReaderToTheOthers) {
  const std::string alone_a = drawn_alone("A");
  const std::string alone_b = drawn_alone("B");
  ASSERT_NE(alone_a.find("https://example.org/ASecond"), std::string::npos);
  const char* const order =
      "B0 C0 A0 C1 A1 B1 B2 A2 B3 B4 A3 A4 A5 C2 C3 A6 C4 C5 B5 B6 C6 A7 B7 B8 A8 C7 A9 B9 A10 B10 C8 B11 B12 A11 "
      "C9 B13 A12 C10 C11 C12 C13 C14 A13 A14 B14";
  for (const char* routine : {"xvgeti", "xvfind", "xvgetd", "xvgete"}) {
    SCOPED_TRACE(routine);
    zoltest::TempFolder folder("zolpicture");
    Host host;
    set_up(host);
    zoltest::write_file(folder.file("C.svg"), "the earlier file");
    std::map<char, std::unique_ptr<StepDocument>> docs;
    for (const char letter : {'B', 'C', 'A'})
      docs[letter] = std::make_unique<StepDocument>(host, zoltest::linked_module_tables(),
                                                    folder.file(std::string(1, letter) + ".svg"), std::string(1, letter));
    std::istringstream steps(order);
    for (std::string step; steps >> step;) {
      const char letter = step[0];
      const int n = std::stoi(step.substr(1));
      const bool failing = letter == 'C' && n == StepDocument::kFirstPageEnd;
      if (failing) fail_data_set_call(host, routine, kOutOfMemory);
      const int32_t answer = docs[letter]->step(n);
      if (failing) fail_data_set_call(host, routine, 0);
      if (letter != 'C') {
        EXPECT_EQ(answer, kOk) << step;
      } else if (n == StepDocument::kEnd) {
        EXPECT_EQ(answer, kOutOfMemory) << "C's failure is its own";
      }
    }
    for (const char letter : {'A', 'B'}) {
      const std::string svg = zoltest::read_file(folder.file(std::string(1, letter) + ".svg"));
      EXPECT_SVG_SOUND(svg);
      EXPECT_EQ(svg, letter == 'A' ? alone_a : alone_b) << letter << " keeps both its hot spots";
    }
    EXPECT_EQ(zoltest::read_file(folder.file("C.svg")), "the earlier file");
  }
}

}  // namespace
