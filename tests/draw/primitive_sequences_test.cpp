// Sequences of primitive calls: what each call finishes of what the calls
// before it left open, and the path data it adds.
#include <gtest/gtest.h>

#include "case_names.h"
#include "draw_fixture.h"

namespace zoltest {
namespace {

class PrimitiveSequences : public DrawFixture {};

const Sequence kSequences[] = {
    // Nothing pending: every primitive goes on in one open path.
    {"MoveDrawLineDotAreOnePath", "move 10 20; draw 30 40; line 5 5 5 9; dot 7 8",
     "<path d=\"M10 20L30 40M5 5L5 9M7 8L8 8"},
    {"AFirstDrawStartsAtTheOrigin", "draw 30 40", "<path d=\"M0 0L30 40"},
    {"AMoveGoesOnInThePath", "line 0 0 30 40; move 10 20", "<path d=\"M0 0L30 40M10 20"},
    {"AFreshPathOfADrawStartsAtTheLastMoveNotAtTheDot",
     "move 10 10; dot 3 3; style 2 0 0 0; draw 20 20",
     "<path d=\"M10 10M3 3L4 3$S<path d=\"M10 10L20 20"},
    // Colour and line style changes finish the path in the old values.
    {"AColourChangeEndsThePathInTheOldColour", "define red FF0000; line 1 2 3 4; color red; line 5 6 7 8; color ink",
     "<path d=\"M1 2L3 4$S<path d=\"M5 6L7 8\" style=\"stroke: #FF0000; stroke-width: 1; fill: none; \"/>$N"},
    {"TheSameColourAgainEndsNothing", "line 1 2 3 4; color ink; line 5 6 7 8", "<path d=\"M1 2L3 4M5 6L7 8"},
    {"ALineStyleChangeEndsThePathInTheOldValues", "line 1 2 3 4; style 3 1 2 1; line 5 6 7 8; style 1 0 0 0",
     "<path d=\"M1 2L3 4$S<path d=\"M5 6L7 8\" style=\"stroke: #000000; stroke-width: 3; fill: none; "
     "stroke-linecap: round; stroke-dasharray: 6, 6; stroke-linejoin: round; \"/>$N"},
    // After a polygon, whose style attribute is still open.
    {"AfterAPolygonAPathStartsAnew", "make t points 0,0 8,0 8,8; agg t 0 0 5; line 1 2 3 4",
     TRIANGLE "$E<path d=\"M1 2L3 4"},
    {"AfterAPolygonInAGroupTheGroupEnds", "make t points 0,0 8,0 8,8; agg t 10 20 5; dot 1 2",
     IN_GROUP(10, 20) TRIANGLE "$E$G<path d=\"M1 2L2 2"},
    {"AColourChangeLeavesAPolygonForTheNextCall", "define red FF0000; make t points 0,0 8,0 8,8; agg t 0 0 5; "
     "color red; move 1 1; draw 2 2",
     TRIANGLE "$E<path d=\"M1 1L2 2"},
    // After dot, line and polyline aggregates, whose path is open.
    {"DotsAtTheOriginAreGoneOnWith", "make p points 0,0 8,8; agg p 0 0 4; dot 20 20",
     "<path d=\"M0 0L1 0M8 8L9 8M20 20L21 20"},
    {"APrimitiveLeavesTheGroupOfDots", "make p points 0,0 8,8; agg p 5 5 4; line 1 2 3 4",
     IN_GROUP(5, 5) "<path d=\"M0 0L1 0M8 8L9 8$S$G<path d=\"M1 2L3 4"},
    {"APrimitiveLeavesTheGroupOfLines", "make l lines 0,0,10,0; agg l -5 7 1; move 1 1",
     IN_GROUP(-5, 7) "<path d=\"M0 0L10 0$S$G<path d=\"M1 1"},
    {"APolylineDoesNotMoveTheCurrentPoint", "make p points 4,4 8,8; agg p 5 5 1; draw 9 9",
     IN_GROUP(5, 5) "<path d=\"M4 4L8 8$S$G<path d=\"M0 0L9 9"},
    // After shapes.
    {"AfterAPieItsFillComesFirst", "pie-left; line 1 2 3 4",
     "<path d=\"M50 50L60 50A10 10 0 0 1 50 60z$F<path d=\"M1 2L3 4"},
    {"AColourChangeFillsAWaitingPie", "define red FF0000; pie-left; color red; dot 1 1",
     "<path d=\"M50 50L60 50A10 10 0 0 1 50 60z$F<path d=\"M1 1L2 1"},
    {"AfterAnArcTheLineGoesOnInItsPath", "arc-left; line 1 2 3 4", "<path d=\"M60 50A10 10 0 0 1 50 60M1 2L3 4"},
    {"AShapeEndsThePathAndTheGroup", "make p points 0,0; agg p 5 5 4; rect 0 0 10 10 1",
     IN_GROUP(5, 5) "<path d=\"M0 0L1 0$S$G..."},
    {"AShapeEndsAPolygonAndItsGroup", "make t points 0,0 8,0 8,8; agg t 10 20 5; arc 50 50 10 10 0 5760 0",
     IN_GROUP(10, 20) TRIANGLE "$E$G..."},
    {"AShapeFillsAWaitingPie", "pie-left; pie 0 0 5 5 0 90", "<path d=\"M50 50L60 50A10 10 0 0 1 50 60z$F..."},
    {"AShapeEndsARunOfPrimitives", "move 1 1; draw 2 2; rect 0 0 4 4 0", "<path d=\"M1 1L2 2$S..."},
    // The end of the page ends the path; the page's group ends with the next
    // drawing call.
    {"TheEndOfThePageEndsThePath", "line 1 2 3 4; page; dot 1 1", "<path d=\"M1 2L3 4$S</g>$N..."},
};

TEST_F(PrimitiveSequences, EveryPendingStateIsEndedSoundly) { check(kSequences); }

// Which entries count as drawing: all but the move.
TEST_F(PrimitiveSequences, OnlyTheMoveLeavesTheDocumentEmpty) {
  struct Case {
    const char* call;
    int16_t nothing_drawn;
  };
  const Case cases[] = {{"move 1 1", 1},         {"dot 1 1", 0},           {"draw 1 1", 0},
                        {"line 1 1 2 2", 0},     {"rect 1 1 2 2 0", 0},   {"arc 1 1 2 2 0 90 0", 0},
                        {"pie 1 1 2 2 0 90", 0}};
  open_document();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    W->nothing_drawn = 1;
    play(c.call);
    EXPECT_EQ(W->nothing_drawn, c.nothing_drawn);
  }
  // A document of moves alone is not delivered, and its end says so.
  zolpdsvg::close_pending(W, zolpdsvg::PendingForm::kUngated);
  W->nothing_drawn = 1;
  play("move 5 5; move 6 6");
  EXPECT_EQ(end_document(), zolpdsvg::kNothingDrawn);
  EXPECT_EQ(delivered(), "");
}

// A recorded failure is answered by every entry, the dot's too, and nothing
// is written or changed; without a document every entry answers so.
TEST_F(PrimitiveSequences, AFailureIsAnsweredAndNothingDrawn) {
  using zolpdsvg::kDeviceEntryVector;
  const std::function<int32_t(zolhost::DeviceHandle*)> entries[] = {
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugdot(h, 1, 1); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugmove(h, 1, 1); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugdraw(h, 1, 1); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugline(h, 1, 1, 2, 2); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugrect(h, 1, 1, 2, 2, 1); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugarc(h, 1, 1, 2, 2, 0, 90, 0); },
      [](zolhost::DeviceHandle* h) { return kDeviceEntryVector.yugpie(h, 1, 1, 2, 2, 0, 90); },
  };
  for (const auto& entry : entries) EXPECT_EQ(entry(handle()), zolpdsvg::kNoDocument) << row_of(entries, entry);
  open_document();
  // A polygon waits in its group: nothing may finish it now.
  play("make t points 0,0 8,0 8,8; agg t 10 20 5");
  clear_written();
  W->outcome.stored = zolhost::kFileIo;
  W->nothing_drawn = 1;
  for (const auto& entry : entries) EXPECT_EQ(entry(handle()), zolhost::kFileIo) << row_of(entries, entry);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(W->nothing_drawn, 1);
  EXPECT_EQ(W->element.open, 1);
  EXPECT_EQ(W->element.group_open, 1);
  EXPECT_EQ(W->element.translate_x, 10);
  // The failure the entries answered is the document's: its end delivers
  // nothing and answers it.
  EXPECT_EQ(W->outcome.kept, zolhost::kFileIo);
  calls().free_all();
  EXPECT_EQ(end_document(), zolhost::kFileIo);
}

// Coordinates at the 16-bit limits: the line's values are narrowed as the
// host narrows them (the low 16 bits, signed); the unit a line of no length
// or a dot moves its end never wraps; the other entries take 32 bits.
TEST_F(PrimitiveSequences, CoordinatesAtTheLimits) {
  const Sequence cases[] = {
      {"TheLineTakesTheLow16Bits", "line 65541 0 32768 -32769", "<path d=\"M5 0L-32768 32767"},
      {"ALineOfNoLengthAtTheTopDoesNotWrap", "line 32767 10 32767 10", "<path d=\"M32767 10L32768 10"},
      {"ALineOfNoLengthAtTheBottom", "line -32768 10 -32768 10", "<path d=\"M-32768 10L-32767 10"},
      {"AVerticalLineAtTheTopStaysVertical", "line 32767 0 32767 10", "<path d=\"M32767 0L32767 10"},
      {"TheMoveAndDrawTake32Bits", "move 65541 -2147483648; draw 2147483647 70000",
       "<path d=\"M65541 -2147483648L2147483647 70000"},
      {"ADotAtTheLargestXGoesLeft", "dot 2147483647 0", "<path d=\"M2147483647 0L2147483646 0"},
      {"ADotNearTheLimit", "dot -2147483648 5", "<path d=\"M-2147483648 5L-2147483647 5"},
  };
  check(cases);
}

// The column rule inside a path: the path tag sets the column and is never
// preceded by a line break; a number past column 253 is.
TEST_F(PrimitiveSequences, PathsAndTheColumn) {
  open_document();
  clear_written();
  W->column = 300;
  play("move 1 2");
  EXPECT_EQ(written(), "<path d=\"M1 2");
  EXPECT_EQ(W->column, 9 + 1 + 11 + 1 + 11);
  W->column = 253;
  play("dot 7 8");
  EXPECT_EQ(written(), "<path d=\"M1 2M\r\n7 8L8 8");
  EXPECT_EQ(W->column, 11 + 1 + 11 + 1 + 11 + 1 + 11);
  end_sound();
}

// The same calls give the same document text when it is built in memory
// and compressed.
TEST_F(PrimitiveSequences, CompressedDocumentsHoldTheSamePaths) {
  const char* calls =
      "define red FF0000; move -10 20; draw 30 -40; color red; line 5 5 5 9; make t points 0,0 8,0 8,8; "
      "agg t 3 3 5; agg t 3 3 1; dot 0 0; make l lines 0,0,10,0 4,2,4,8; agg l 0 0 1";
  open_document();
  play(calls);
  const std::string direct = end_sound();
  open_document(kGzip);
  play(calls);
  const std::string compressed = end_sound();
  // The page group, without its line breaks (which differ: the compressed
  // numbers count their own digits in the column).
  auto body = [](const std::string& text) {
    const size_t from = text.find("<g id=\"Page1\">");
    std::string lines;
    for (char c : text.substr(from, text.find("<defs>") - from))
      if (c != '\r' && c != '\n') lines += c;
    return lines;
  };
  EXPECT_EQ(body(compressed), body(direct));
  EXPECT_NE(direct.find("<path d=\"M-10 20L30 -40\" style=\"stroke: #000000;"), std::string::npos);
}

}  // namespace
}  // namespace zoltest
