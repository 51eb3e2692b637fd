// A document opened as the lifecycle tests open one, with the drawing calls
// replayed through the module's own entry vectors, and two states the shape
// writers leave behind, made by hand:
//   pie-left   a pie's path waiting for its fill
//              (<path d="M50 50L60 50A10 10 0 0 1 50 60z)
//   arc-left   an arc's open path (<path d="M60 50A10 10 0 0 1 50 60)
#pragma once

#include <memory>
#include <optional>

#include "../lifecycle/lifecycle_fixture.h"
#include "binding/entries.h"
#include "drawing_calls.h"
#include "svg_check.h"

namespace zoltest {

// Calls and the element texts they write, from the first page group on (in
// the shorthand of `expand`). A text ending in "..." is the beginning of
// what is written: a shape writer's own element follows.
struct Sequence {
  const char* name;
  const char* calls;
  const char* written;
};

// Shorthands of the sequences: a polygon of three points as the polygon
// writer leaves it, and the start of an aggregate's group.
#define TRIANGLE "<path d=\"M0 0L8 0L8 8z\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; "
#define IN_GROUP(x, y) "<g transform=\"translate(" #x "," #y ")\">$N"

class DrawFixture : public LifecycleFixture {
 protected:
  void TearDown() override {
    if (calls_) calls_->free_all();
    LifecycleFixture::TearDown();
  }

  DrawingCalls& calls() {
    if (!calls_) {
      calls_.emplace(zolpdsvg::kDeviceEntryVector, zolpdsvg::kUserAggregateVector, handle(),
                     [this](const std::string& word, std::istringstream&) { return left_by_a_shape(word); });
    }
    return *calls_;
  }
  void play(const std::string& script) { calls().run(script); }

  // Plays each sequence in a document of its own: what it writes, and a
  // sound document holding it once the document ends.
  template <size_t N>
  void check(const Sequence (&sequences)[N], const std::string& options = "") {
    for (const Sequence& s : sequences) {
      SCOPED_TRACE(s.name);
      open_document(options);
      clear_written();
      play(s.calls);
      std::string expected = expand(s.written);
      std::string text = written();
      if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        expected.resize(expected.size() - 3);
        text = text.substr(0, expected.size());
      }
      EXPECT_EQ(text, expected);
      const std::string document = end_sound();
      EXPECT_NE(document.find(expected), std::string::npos);
    }
  }

  // Ends the document (every aggregate freed first): the end answers 0 and
  // the delivered document is sound. Its text (inflated when compressed).
  std::string end_sound() {
    if (calls_) calls_->free_all();
    const bool compressed = W->settings.compression_method == zolpdsvg::kCompressInMemory;
    W->nothing_drawn = 0;
    EXPECT_EQ(end_document(), 0);
    const std::string text = delivered(compressed);
    EXPECT_SVG_SOUND(text);
    return text;
  }

 private:
  bool left_by_a_shape(const std::string& word) {
    if (word == "pie-left") {
      zolpdsvg::svg_begin(W, "<path d=\"");
      zolpdsvg::svg_append(W, "M50 50L60 50A10 10 0 0 1 50 60z");
      W->element.fill = 1;
      W->element.fill_pending = 1;
      W->element.path_open = 0;
      return true;
    }
    if (word == "arc-left") {
      zolpdsvg::svg_begin(W, "<path d=\"");
      zolpdsvg::svg_append(W, "M60 50A10 10 0 0 1 50 60");
      W->element.path_open = W->element.path_data_open = 1;
      return true;
    }
    return false;
  }

  std::optional<DrawingCalls> calls_;
};

}  // namespace zoltest
