// The aggregate entry: which kinds and codes are drawn, the polygon's
// translation group, what it finishes first, and the close-pending step's
// forms.
#include <gtest/gtest.h>

#include <deque>

#include "lifecycle_fixture.h"
#include "draw/user_aggregates.h"

namespace zoltest {
namespace {

using zolhost::AggregateObject;

class Aggregates : public LifecycleFixture {
 protected:
  void TearDown() override {
    for (AggregateObject& o : objects_) {
      if (o.aggregate != nullptr) {
        EXPECT_EQ(zolpdsvg::yugufagg(&o), 0);
      }
    }
    LifecycleFixture::TearDown();
  }
  // An aggregate of `type` holding one element.
  AggregateObject* aggregate(int32_t type) {
    objects_.push_back(zolhost::make_aggregate_object(record(), &zolpdsvg::kUserAggregateVector));
    AggregateObject* o = &objects_.back();
    EXPECT_EQ(zolpdsvg::yugudbag(handle(), o, 2, type), 0);
    const int16_t element[6] = {1, 2, 3, 4, 5, 6};
    zolpdsvg::yugudwag(handle(), o, element, 1, 1, 0);  // answers what drawing it answers
    EXPECT_EQ(zolpdsvg::aggregate_of(o)->count, 1);
    return o;
  }
  void end_and_check() {
    W->nothing_drawn = 0;
    ASSERT_EQ(end_document(), 0);
    EXPECT_SVG_SOUND(delivered());
  }
  std::deque<AggregateObject> objects_;
};

// Every kind and code: drawn (0) or refused; either way the document now
// counts as drawn. A pie leaves no open path behind (its sector waits for
// its fill); an open arc leaves its path open.
TEST_F(Aggregates, KindsAndCodes) {
  struct Case {
    int32_t type;
    std::vector<int32_t> drawn;
    std::vector<int32_t> refused;
  };
  const Case cases[] = {
      {zolpdsvg::kAggregatePoints, {4, 1, 5}, {0, 2, 3, 6, 100}},
      {zolpdsvg::kAggregateLines, {0, 1, 5, -7, 999}, {}},
      {zolpdsvg::kAggregateBoxes, {1, 100, 5, 101, 25, 125, 50, 150, 75, 175}, {0, 2, 26, 176, -1}},
      {zolpdsvg::kAggregateArcs, {1, 16, 32, 48, 5}, {0, 2, 17, 64}},
      {4, {}, {1, 4, 5}},
      {5, {}, {1, 4, 5}},
  };
  open_document();
  for (const Case& c : cases) {
    AggregateObject* o = aggregate(c.type);
    for (const auto& [codes, status] : {std::pair{c.drawn, 0}, std::pair{c.refused, zolhost::kAggregateRequest}})
      for (int32_t code : codes) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << code);
        const bool pies = c.type == zolpdsvg::kAggregateArcs && code == 5;
        const bool polygon = c.type == zolpdsvg::kAggregatePoints && code == 5;
        const bool arcs = c.type == zolpdsvg::kAggregateArcs && code != 5 && status == 0;
        zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kUngated);  // what the last case left open
        W->nothing_drawn = 1;
        EXPECT_EQ(zolpdsvg::yugdagg(handle(), 0, 0, o, code), status);
        EXPECT_EQ(W->nothing_drawn, 0);
        if (pies || polygon) {
          EXPECT_EQ(W->element.path_open, 0);
        }
        if (arcs) {
          EXPECT_EQ(W->element.path_open, 1);
        }
      }
  }
  // A holder without an aggregate is refused the same way.
  AggregateObject empty = zolhost::make_aggregate_object(record(), &zolpdsvg::kUserAggregateVector);
  W->nothing_drawn = 1;
  EXPECT_EQ(zolpdsvg::yugdagg(handle(), 0, 0, &empty, 4), zolhost::kAggregateRequest);
  EXPECT_EQ(W->nothing_drawn, 0);
  end_and_check();
}

// A recorded failure is answered at once: nothing written, and the document
// still counts as empty. No document: its own answer.
TEST_F(Aggregates, AFailureIsAnsweredAtOnce) {
  EXPECT_EQ(zolpdsvg::yugdagg(handle(), 0, 0, nullptr, 1), zolpdsvg::kNoDocument);
  open_document();
  AggregateObject* polygon = aggregate(zolpdsvg::kAggregatePoints);
  clear_written();
  W->outcome.stored = zolhost::kFileIo;
  W->nothing_drawn = 1;
  EXPECT_EQ(zolpdsvg::yugdagg(handle(), 10, 10, polygon, 5), zolhost::kFileIo);
  EXPECT_EQ(W->nothing_drawn, 1);
  EXPECT_EQ(written(), "");
  W->outcome.stored = 0;
}

// Polygons and their translation group: at a new offset the open group is
// closed and one translated by the offset opened (none for 0, 0); at the
// same offset the polygon joins the group unless an element waits for its
// end. Lines finish a fill that waits first.
TEST_F(Aggregates, PolygonGroupsFollowTheOffset) {
  open_document();
  AggregateObject* points = aggregate(zolpdsvg::kAggregatePoints);
  AggregateObject* lines = aggregate(zolpdsvg::kAggregateLines);
  clear_written();
  struct Step {
    const char* name;
    int32_t x, y;
    const char* before;  // state a writer left: "", "path", "polygon", "pie"
    const char* written;
  };
  const char* kStroke = "\" style=\"stroke: #000000; stroke-width: 1; fill: none; \"/>\r\n";
  const char* kFill = "\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; \"/>\r\n";
  const Step steps[] = {
      {"NoGroupAtTheOrigin", 0, 0, "", ""},
      {"NewOffsetOpensAGroup", 10, 20, "", "<g transform=\"translate(10,20)\">\r\n"},
      {"SameOffsetJoinsIt", 10, 20, "", ""},
      {"AWaitingPolygonIsEndedAndTheGroupRenewed", 10, 20, "polygon",
       "\"/>\r\n</g>\r\n<g transform=\"translate(10,20)\">\r\n"},
      {"AnOpenPathIsStrokedFirst", 10, 20, "path", "@stroke</g>\r\n<g transform=\"translate(10,20)\">\r\n"},
      {"APieWaitingForItsFillIsFilled", 10, 20, "pie", "@fill"},
      {"BackToTheOriginClosesTheGroup", 0, 0, "polygon", "\"/>\r\n</g>\r\n"},
      {"ANegativeOffset", -5, 7, "path", "@stroke<g transform=\"translate(-5,7)\">\r\n"},
  };
  // What the polygon itself writes, after the step's text.
  const char* kPolygon = "<path d=\"M1 2z\" style=\"fill: #000000; stroke: #000000; fill-rule: evenodd; ";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // What the last step (or making the aggregates) left is ended in its group.
    zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kElementOnly);
    const std::string before = s.before;
    std::string element;
    if (before == "path") {
      element = "<path d=\"M1 1L2 2";
      W->element.path_open = W->element.path_data_open = 1;
    } else if (before == "polygon") {
      element = "<path d=\"M0 0L1 0L1 1z\" style=\"fill: #000000; ";
      W->element.open = W->element.style_open = 1;
    } else if (before == "pie") {
      element = "<path d=\"M5 5L9 5A4 4 0 0 1 5 9z";
      W->element.fill_pending = 1;
      W->element.fill = 1;
    }
    zolpdsvg::svg_append(W, zolpdsvg::Piece{element.data(), static_cast<int32_t>(element.size())});
    clear_written();
    ASSERT_EQ(zolpdsvg::yugdagg(handle(), s.x, s.y, points, 5), 0);
    std::string expected = s.written;
    if (expected.rfind("@stroke", 0) == 0) expected = kStroke + expected.substr(7);
    if (expected.rfind("@fill", 0) == 0) expected = kFill + expected.substr(5);
    EXPECT_EQ(written(), expected + kPolygon);
    EXPECT_EQ(W->element.translate_x, s.x);
    EXPECT_EQ(W->element.translate_y, s.y);
    EXPECT_EQ(W->element.group_open, s.x != 0 || s.y != 0 ? 1 : 0);
    EXPECT_EQ(W->element.path_open | W->element.fill_pending, 0);
  }
  // Lines after a pie: the pie gets its fill before the lines' writer runs
  // (and leaves the group of the last polygon for their own offset).
  zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kElementOnly);
  zolpdsvg::svg_append(W, "<path d=\"M5 5L9 5A4 4 0 0 1 5 9z");
  W->element.fill_pending = 1;
  clear_written();
  ASSERT_EQ(zolpdsvg::yugdagg(handle(), 0, 0, lines, 1), 0);
  EXPECT_EQ(written(), std::string(kFill) + "</g>\r\n<path d=\"M1 2L3 4");
  end_and_check();
}

// --------------------------------------------------- close-pending forms

// What each form of the close-pending step finishes, by state.
TEST_F(Aggregates, TheFormsOfTheClosePendingStep) {
  using zolpdsvg::PendingForm;
  struct State {
    const char* name;
    const char* element;
    int16_t path_open, fill_pending, element_open, style_open, group_open;
  };
  const State states[] = {
      {"Path", "<path d=\"M1 1", 1, 0, 0, 0, 0},
      {"PathInGroup", "<g transform=\"translate(1,1)\">\r\n<path d=\"M1 1", 1, 0, 0, 0, 1},
      {"Pie", "<path d=\"M1 1L2 2z", 0, 1, 0, 0, 0},
      {"Polygon", "<path d=\"M1 1z\" style=\"fill: #000000; ", 0, 0, 1, 1, 0},
      {"PolygonInGroup", "<g transform=\"translate(1,1)\">\r\n<path d=\"M1 1z\" style=\"fill: #000000; ", 0, 0, 1, 1,
       1},
  };
  struct Form {
    PendingForm form;
    const char* name;
    // Per state: 'e' the element is finished, 'g' the group too, '-' nothing.
    const char* finishes;
  };
  const Form forms[] = {
      {PendingForm::kUngated, "Ungated", "eegeeeg"},
      {PendingForm::kGated, "Gated", "---eeg"},
      {PendingForm::kBeforePath, "BeforePath", "-egeeeg"},
      {PendingForm::kBeforeStyleChange, "BeforeStyleChange", "eee--"},
      {PendingForm::kElementOnly, "ElementOnly", "eeeee"},
  };
  open_document();
  for (const Form& f : forms) {
    // Each form's letters, one per state ("eg" counts as one: the group too).
    std::vector<std::string> expect;
    for (const char* p = f.finishes; *p != 0; ++p) {
      if (*p == 'g' && !expect.empty() && expect.back() == "e") {
        expect.back() = "eg";
      } else {
        expect.emplace_back(1, *p);
      }
    }
    ASSERT_EQ(expect.size(), std::size(states)) << f.name;
    for (size_t i = 0; i < std::size(states); ++i) {
      const State& s = states[i];
      SCOPED_TRACE(testing::Message() << f.name << " " << s.name);
      zolpdsvg::svg_append(W, zolpdsvg::Piece{s.element, static_cast<int32_t>(std::strlen(s.element))});
      W->element.path_open = s.path_open;
      W->element.path_data_open = s.path_open;
      W->element.fill_pending = s.fill_pending;
      W->element.fill = 0;
      W->element.open = s.element_open;
      W->element.style_open = s.style_open;
      W->element.group_open = s.group_open;
      clear_written();
      zolpdsvg::close_pending(W, f.form);
      const bool element_done = W->element.path_open == 0 && W->element.fill_pending == 0 && W->element.open == 0;
      EXPECT_EQ(element_done, expect[i] != "-");
      EXPECT_EQ(W->element.group_open == 0, expect[i] == "eg" || s.group_open == 0);
      // Whatever the form left is finished now, so the document stays sound.
      zolpdsvg::close_pending(W, PendingForm::kUngated);
    }
  }
  end_and_check();
}

}  // namespace
}  // namespace zoltest
