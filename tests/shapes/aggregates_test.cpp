// The shape aggregates through the aggregate entry: codes, the translate
// group, what they finish first, elements in order, and the sectors and
// arcs that share one path.
#include <deque>
#include <functional>

#include "binding/entries.h"
#include "draw/user_aggregates.h"
#include "shapes_fixture.h"
#include "writer/text_sink.h"

namespace zoltest {
namespace {

using zolhost::AggregateObject;

class ShapeAggregates : public ShapeFixture {
 protected:
  void TearDown() override {
    for (AggregateObject& o : objects_) {
      if (o.aggregate != nullptr) {
        EXPECT_EQ(zolpdsvg::yugufagg(&o), 0);
      }
    }
    ShapeFixture::TearDown();
  }
  // An aggregate of boxes (x, y, w, h each) or arcs (x, y, rx, ry, start,
  // sweep each) holding these values; an empty one for no values.
  AggregateObject* aggregate(int32_t type, const std::vector<int16_t>& values) {
    objects_.push_back(zolhost::make_aggregate_object(record(), &zolpdsvg::kUserAggregateVector));
    AggregateObject* o = &objects_.back();
    const int32_t per = type == zolpdsvg::kAggregateBoxes ? 4 : 6;
    const int32_t count = static_cast<int32_t>(values.size()) / per;
    if (count == 0) {
      EXPECT_EQ(zolpdsvg::yugudbag(handle(), o, 1, type), 0);
    } else {
      EXPECT_EQ(zolpdsvg::yugudmag(handle(), o, count, type, values.data()), 0);
    }
    return o;
  }
  // Draws through the aggregate entry; what it wrote.
  std::string draw(AggregateObject* o, int32_t x, int32_t y, int32_t code) {
    mark();
    EXPECT_EQ(zolpdsvg::yugdagg(handle(), x, y, o, code), 0);
    return drawn();
  }
  std::deque<AggregateObject> objects_;
};

// The text without its line ends.
std::string one_line(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
  return text;
}

const std::string kBox = "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" style=\"" + kStroke + "\"/>\r\n";

// The translate group: opened for an offset other than (0, 0), kept for
// the same offset, closed when the offset changes; the translation in force
// is always the last aggregate's.
TEST_F(ShapeAggregates, TranslateGroups) {
  struct Step {
    int32_t x, y;
    std::string group;  // written before the box
    int16_t open;
  };
  const Step steps[] = {
      {0, 0, "", 0},
      {10, 20, "<g transform=\"translate(10,20)\">\r\n", 1},
      {10, 20, "", 1},
      {0, 0, "</g>\r\n", 0},
      {0, 12, "<g transform=\"translate(0,12)\">\r\n", 1},
      {-5, 7, "</g>\r\n<g transform=\"translate(-5,7)\">\r\n", 1},
      {-5, 30, "</g>\r\n<g transform=\"translate(-5,30)\">\r\n", 1},
      {0, 0, "</g>\r\n", 0},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    AggregateObject* boxes = aggregate(zolpdsvg::kAggregateBoxes, {1, 2, 3, 4});
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << method_name(method) << " offset " << s.x << "," << s.y);
      EXPECT_EQ(draw(boxes, s.x, s.y, 1), s.group + kBox);
      EXPECT_EQ(W->element.group_open, s.open);
      EXPECT_EQ(W->element.translate_x, s.x);
      EXPECT_EQ(W->element.translate_y, s.y);
      EXPECT_EQ(W->element.aggregate_count, 1);
    }
    end();
  }
}

// An empty aggregate at a new offset still opens its group, which stays
// open and empty; at the offset in force it writes nothing.
TEST_F(ShapeAggregates, EmptyAggregates) {
  begin(kDirect);
  AggregateObject* boxes = aggregate(zolpdsvg::kAggregateBoxes, {});
  AggregateObject* arcs = aggregate(zolpdsvg::kAggregateArcs, {});
  EXPECT_EQ(draw(boxes, 3, 4, 1), "<g transform=\"translate(3,4)\">\r\n");
  EXPECT_EQ(W->element.aggregate_count, 0);
  EXPECT_EQ(draw(arcs, 3, 4, 5), "");
  EXPECT_EQ(draw(arcs, 3, 4, 16), "");
  EXPECT_EQ(W->element.group_open, 1);
  end();
}

// Before its first element every member finishes what the last call left
// open, whatever the offset: an open path with its stroke, a sector with
// its fill, an element whose style is written with its end alone. The
// group is not touched at the same offset.
TEST_F(ShapeAggregates, TheOpenElementIsFinishedFirst) {
  struct Member {
    int32_t type, code;
    std::vector<int16_t> values;
    std::string first;  // what the member's element begins with
  };
  const Member members[] = {
      {zolpdsvg::kAggregateBoxes, 100, {1, 2, 3, 4}, "<rect "},
      {zolpdsvg::kAggregateArcs, 1, {50, 50, 9, 9, 0, 5760}, "<path d=\"M59 50A9 9 0 0 0 50 41"},
      {zolpdsvg::kAggregateArcs, 5, {50, 50, 9, 9, 0, 5760}, "<path d=\"M50 50L59 50A9 9 0 0 0 50 41z"},
  };
  for (const Member& m : members) {
    begin(kDirect);
    AggregateObject* o = aggregate(m.type, m.values);
    for (int32_t offset : {0, 8}) {
      for (const PendingElement& p : pending_elements()) {
        SCOPED_TRACE(testing::Message() << "code " << m.code << " after " << p.name << " at " << offset);
        const std::string group_before = W->element.group_open != 0 && offset == 0 ? "</g>\r\n" : "";
        const bool new_group = offset != W->element.translate_x;
        p.leave(W);
        const std::string text = draw(o, offset, offset, m.code);
        const std::string group = !new_group ? "" : group_before + (offset != 0 ? "<g transform=\"translate(8,8)\">\r\n" : "");
        EXPECT_EQ(text.substr(0, p.finished.size() + group.size() + m.first.size()), p.finished + group + m.first);
        zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kElementOnly);
      }
    }
    end();
  }
}

// Codes: boxes drawn with the fill each code names; arcs with each arc
// code; code 5 draws pies. Elements are widened with their sign and drawn
// in order.
TEST_F(ShapeAggregates, CodesAndElements) {
  struct Case {
    int32_t type, code;
    std::vector<int16_t> values;
    std::string text;
  };
  const std::string box = "<rect x=\"-3\" y=\"4\" width=\"10\" height=\"20\" style=\"";
  const Case cases[] = {
      {zolpdsvg::kAggregateBoxes, 1, {-3, 4, 10, 20}, box + kStroke + "\"/>\r\n"},
      {zolpdsvg::kAggregateBoxes, 101, {-3, 4, 10, 20}, box + kFill + "\"/>\r\n"},
      {zolpdsvg::kAggregateBoxes, 125, {-3, 4, 10, 20},
       box + "fill: #FF0000; fill-rule: evenodd; fill-opacity: .25; \"/>\r\n"},
      {zolpdsvg::kAggregateBoxes, 150, {-3, 4, 10, 20},
       box + "fill: #FF0000; fill-rule: evenodd; fill-opacity: .5; \"/>\r\n"},
      {zolpdsvg::kAggregateBoxes, 75, {-3, 4, 10, 20},
       box + "fill: #FF0000; fill-rule: evenodd; fill-opacity: .75; \"/>\r\n"},
      // two boxes in order, the second of negative extents
      {zolpdsvg::kAggregateBoxes, 5, {0, 0, 5, 5, 20, 20, -5, -6},
       "<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\" style=\"" + kFill + "\"/>\r\n" +
           "<rect x=\"15\" y=\"14\" width=\"5\" height=\"6\" style=\"" + kFill + "\"/>\r\n"},
      {zolpdsvg::kAggregateArcs, 1, {-3, 4, 10, 20, -5760, 17280}, "<path d=\"M-2 24A10 20 0 1 0 -12 4"},
      {zolpdsvg::kAggregateArcs, 16, {-3, 4, 10, 20, -5760, 17280}, "<path d=\"M-3 4L-2 24A10 20 0 1 0 -12 4"},
      {zolpdsvg::kAggregateArcs, 32, {-3, 4, 10, 20, -5760, 17280}, "<path d=\"M-2 24A10 20 0 1 0 -12 4L-3 4"},
      {zolpdsvg::kAggregateArcs, 48, {-3, 4, 10, 20, -5760, 17280},
       "<path d=\"M-3 4L-2 24A10 20 0 1 0 -12 4L-3 4"},
      {zolpdsvg::kAggregateArcs, 5, {-3, 4, 10, 20, -5760, 17280}, "<path d=\"M-3 4L-2 24A10 20 0 1 0 -12 4z"},
      // consecutive open arcs and sectors share one path
      {zolpdsvg::kAggregateArcs, 1, {0, 0, 10, 10, 0, 5760, 30, 0, 10, 10, 0, 5760},
       "<path d=\"M10 0A10 10 0 0 0 0 -9M40 0A10 10 0 0 0 30 -9"},
      {zolpdsvg::kAggregateArcs, 5, {0, 0, 10, 10, 0, 5760, 30, 0, 10, 10, 0, 5760},
       "<path d=\"M0 0L10 0A10 10 0 0 0 0 -9zM30 0L40 0A10 10 0 0 0 30 -9z"},
      // a full turn after an open arc ends the arc's path with its stroke
      {zolpdsvg::kAggregateArcs, 1, {0, 0, 10, 10, 0, 5760, 30, 0, 10, 10, 0, 23040},
       "<path d=\"M10 0A10 10 0 0 0 0 -9\" style=\"" + kStroke + "\"/>\r\n<circle cx=\"30\" cy=\"0\" r=\"10\" style=\"" +
           kStroke + "\"/>\r\n"},
      // ... and after a sector ends the sector's path with its fill
      {zolpdsvg::kAggregateArcs, 5, {0, 0, 10, 10, 0, 5760, 30, 0, 10, 12, 0, 23040},
       "<path d=\"M0 0L10 0A10 10 0 0 0 0 -9z\" style=\"" + kFill + "\"/>\r\n<ellipse cx=\"30\" cy=\"0\" rx=\"10\" ry=\"12\" style=\"" +
           kFill + "\"/>\r\n"},
  };
  for (int32_t method : {kDirect, kInMemory}) {
    begin(method);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << method_name(method) << " code " << c.code << ": " << c.text);
      AggregateObject* o = aggregate(c.type, c.values);
      // (the column rule may break the longer paths in other places)
      EXPECT_EQ(one_line(draw(o, 0, 0, c.code)), one_line(c.text));
      EXPECT_EQ(W->element.path_open,
                c.type == zolpdsvg::kAggregateArcs && c.code != 5 && c.text.back() != '\n' ? 1 : 0);
      zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kUngated);
    }
    end();
  }
}

// A pie aggregate's path is finished later with its fill: by the next
// aggregate, and by the end of the page.
TEST_F(ShapeAggregates, SectorsAreFinishedWithTheirFill) {
  begin(kDirect);
  AggregateObject* pies = aggregate(zolpdsvg::kAggregateArcs, {50, 50, 20, 20, 0, 5760});
  AggregateObject* boxes = aggregate(zolpdsvg::kAggregateBoxes, {1, 2, 3, 4});
  draw(pies, 0, 0, 5);
  EXPECT_EQ(W->element.fill_pending, 1);
  EXPECT_EQ(draw(boxes, 0, 0, 1), "\" style=\"" + kFill + "\"/>\r\n" + kBox);
  draw(pies, 5, 5, 5);
  const std::string text = end();
  EXPECT_NE(text.find("A20 20 0 0 0 50 30z\" style=\"" + kFill + "\"/>\r\n</g>"), std::string::npos);
}

}  // namespace
}  // namespace zoltest
