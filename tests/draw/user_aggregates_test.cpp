// User aggregates: building each kind, growth, bounding boxes, refused
// requests, markers, joining, rewriting, release; then the same entries
// through the vectors of the loaded module. Arc points:
// aggregate_arcs_test.cpp; allocation failures: aggregate_failures_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "aggregate_fixture.h"
#include "binding/entries.h"
#include "draw/user_aggregates.h"
#include "fixtures.h"
#include "host/aggregates.h"

namespace zoltest {
namespace {

using Box = std::array<int, 4>;

// The order is smallest x, smallest y, largest x, largest y. The minima start high and the maxima
// low, so the first ordinary point replaces all four.
constexpr Box kEmptyBox = {32767, 32767, -32767, -32767};

// Appends one element of the type through the routines of a vector.
int32_t append(const UserAggregateVector& v, AggregateObject* object, int32_t type, const Fields& f) {
  // The caller must supply as many values as the routine reads: 2 for a point, 4 for a line or
  // box, 6 for an arc. Any type other than 0, 1 or 2 goes to the arc routine.
  switch (type) {
    case 0: return v.yuguapnt(object, f[0], f[1]);
    case 1: return v.yugualin(object, f[0], f[1], f[2], f[3]);
    case 2: return v.yuguabox(object, f[0], f[1], f[2], f[3]);
    default: return v.yuguaarc(object, f[0], f[1], f[2], f[3], f[4], f[5]);
  }
}

Box box_at(const void* address) {
  // Reads four consecutive 16-bit values, so the address must not be null. The box entry does
  // answer null for an object without an aggregate.
  const auto* v = static_cast<const int16_t*>(address);
  return {v[0], v[1], v[2], v[3]};
}

// ------------------------------------------------------------ build and box

struct BuildCase {
  const char* name;
  // 0 is points, 1 lines, 2 boxes and 3 arcs, the same numbers that append() switches on.
  int32_t type;
  // The capacity asked for at creation, counted in elements. The single box and single arc rows
  // show that it stays at 3 while there is room.
  int32_t capacity;
  std::vector<Fields> appended;
  std::vector<Fields> stored;      // as stored (empty: as appended)
  std::vector<int> capacities;     // capacity after each append
  Box box;
};

TEST_F(AggregateTest, BuildGrowBoundAndFreeEachKind) {
  // A full aggregate doubles its capacity: from 1, three appends leave 1, 2, 4. Boxes hold a
  // corner and a size, so 5,5,10,20 reaches 15,25. Arcs hold a centre and radii and are bounded by
  // the full ellipse whatever their angles: 50,50 with radii 10,20 gives 40,30,60,70. Stored
  // values are narrowed, 70000 - 65536 = 4464, whereas box sums are clamped: 32000 + 1000 becomes
  // 32767.
  const BuildCase cases[] = {
      {"points", 0, 1, {{10, 20}, {-5, 7}, {3, 3}}, {}, {1, 2, 4}, {-5, 3, 10, 20}},
      {"lines", 1, 2, {{0, 0, 10, -10}, {-3, 4, 5, 6}, {7, 7, 7, 7}}, {}, {2, 2, 4}, {-3, -10, 10, 7}},
      {"boxes", 2, 1, {{5, 5, 10, 20}, {-5, 0, 2, 2}}, {}, {1, 2}, {-5, 0, 15, 25}},
      {"arcs", 3, 1, {{50, 50, 10, 20, 0, 5760}, {0, 0, 5, 5, 0, 100}, {60, 0, 1, 1, 0, 0}},
       {}, {1, 2, 4}, {-5, -5, 61, 70}},
      {"single box", 2, 3, {{5, 5, 10, 20}}, {}, {3}, {5, 5, 15, 25}},
      {"single arc", 3, 3, {{50, 50, 10, 20, 0, 5760}}, {}, {3}, {40, 30, 60, 70}},
      {"values keep their low 16 bits", 0, 1, {{70000, -70000}}, {{4464, -4464}}, {1}, {4464, -4464, 4464, -4464}},
      {"box sums beyond 16 bits are held at the ends", 2, 1, {{32000, -32000, 1000, -1000}}, {}, {1},
       {32000, -32768, 32767, -32000}},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, c.capacity, c.type), kOk);
    // This pointer is used across all the appends below, so growth may replace the element storage
    // but must leave the record where it is.
    UserAggregate* a = record_of(object);
    ASSERT_NE(a, nullptr);
    // The length is given explicitly, so the comparison takes exactly eight characters and needs
    // no terminator after the tag.
    EXPECT_EQ(std::string(a->tag, 8), "YUGPAGGT");
    // Creation leaves the box uncomputed; the first request for it does the work and sets the
    // flag, as checked further down.
    EXPECT_EQ(a->bounds_valid, 0);
    std::vector<int> capacities;
    for (const Fields& f : c.appended) {
      EXPECT_EQ(append(vec(), &object, c.type, f), kOk);
      capacities.push_back(a->capacity);
    }
    EXPECT_EQ(capacities, c.capacities);
    // The product is widened to 64 bits before multiplying, to match the width of the byte count.
    EXPECT_EQ(a->element_bytes, static_cast<int64_t>(a->capacity) * a->element_size);
    EXPECT_EQ(contents(a), c.stored.empty() ? c.appended : c.stored);
    // The result points into the record and not to a copy, so it must not be used once the
    // aggregate is freed.
    void* box = zolpdsvg::yugugbox(&object);
    EXPECT_EQ(box, &a->box) << "the box stays inside the record";
    EXPECT_EQ(box_at(box), c.box);
    EXPECT_EQ(a->bounds_valid, 1);
    EXPECT_EQ(zolpdsvg::yugufagg(&object), kOk);
    EXPECT_TRUE(pools_empty());
  }
}

TEST_F(AggregateTest, EmptyAggregateHasTheEmptyBox) {
  // Covers types 4 and 5 as well, which can be created empty although they have no append routine.
  for (int32_t type = 0; type < 6; ++type) {
    SCOPED_TRACE(type);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 4, type), kOk);
    EXPECT_EQ(box_at(zolpdsvg::yugugbox(&object)), kEmptyBox);
    release({&object});
  }
}

TEST_F(AggregateTest, AValidBoxIsWidenedByAppends) {
  AggregateObject object = holder();
  ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, 0), kOk);
  ASSERT_EQ(zolpdsvg::yuguapnt(&object, 10, 20), kOk);
  ASSERT_EQ(zolpdsvg::yuguapnt(&object, -5, 7), kOk);
  EXPECT_EQ(box_at(zolpdsvg::yugugbox(&object)), (Box{-5, 7, 10, 20}));
  // The box is valid by now, so this append has to update it: x 100 moves the right edge from 10
  // to 100, and y -100 moves the top from 7 to -100. The other two edges stay.
  ASSERT_EQ(zolpdsvg::yuguapnt(&object, 100, -100), kOk);
  EXPECT_EQ(record_of(object)->bounds_valid, 1);
  // Reads the record directly. Going through the box entry could hide a missing update behind a
  // fresh computation.
  EXPECT_EQ(box_at(&record_of(object)->box), (Box{-5, -100, 100, 20})) << "widened in place";
  release({&object});
}

TEST_F(AggregateTest, TwoValueTypesAreMadeByCopyAndBoundedLikePoints) {
  // Three pairs: the creation entry counts elements, not single values, and the capacity becomes
  // exactly that count.
  const int16_t values[] = {1, 2, -3, 4, 0, -1};
  for (int32_t type : {4, 5}) {
    SCOPED_TRACE(type);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudmag(handle(), &object, 3, type, values), kOk);
    EXPECT_EQ(contents(record_of(object)), (std::vector<Fields>{{1, 2}, {-3, 4}, {0, -1}}));
    EXPECT_EQ(record_of(object)->capacity, 3);
    EXPECT_EQ(box_at(zolpdsvg::yugugbox(&object)), (Box{-3, -1, 1, 4}));
    EXPECT_EQ(zolpdsvg::yuguapnt(&object, 0, 0), kAggregateRequest) << "no append routine";
    EXPECT_EQ(record_of(object)->count, 3);
    release({&object});
  }
}

// ------------------------------------------------------- refused requests

TEST_F(AggregateTest, CreationRefusesBadTypesAndCapacities) {
  struct Case {
    const char* name;
    int32_t capacity;
    int32_t type;
  };
  const Case cases[] = {
      {"type 6", 4, 6}, {"type -1", 4, -1}, {"type INT_MIN", 4, INT_MIN},
      {"capacity 0", 0, 0}, {"capacity -1", -1, 1}, {"capacity INT_MIN", INT_MIN, 3},
  };
  const int16_t values[] = {1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    // The counter is taken before both creation entries and compared after them, so an allocation
    // that was made and then released again would still show.
    const int64_t before = task().pool().allocations();
    EXPECT_EQ(zolpdsvg::yugudbag(handle(), &object, c.capacity, c.type), kAggregateRequest);
    EXPECT_EQ(zolpdsvg::yugudmag(handle(), &object, c.capacity, c.type, values), kAggregateRequest);
    EXPECT_EQ(object.aggregate, nullptr);
    EXPECT_EQ(task().pool().allocations(), before) << "nothing is allocated";
  }
}

TEST_F(AggregateTest, AppendsCheckTheType) {
  struct Case {
    const char* name;
    int32_t type;           // of the aggregate
    int32_t routine;        // 0 point, 1 line, 2 box, 3 arc
    int32_t status;
  };
  // An arc on an aggregate of lines or boxes is answered with success yet adds nothing, while the
  // other mismatches are refused. An arc on points is not in this table because it is a valid
  // request that appends the points of the arc.
  const Case cases[] = {
      {"point on lines", 1, 0, kAggregateRequest}, {"line on points", 0, 1, kAggregateRequest},
      {"box on arcs", 3, 2, kAggregateRequest},    {"arc on boxes is ignored", 2, 3, kOk},
      {"arc on lines is ignored", 1, 3, kOk},      {"line on type 5", 5, 1, kAggregateRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, c.type), kOk);
    // Six values are enough for whichever routine the row selects.
    EXPECT_EQ(append(vec(), &object, c.routine, {1, 2, 3, 4, 0, 5760}), c.status);
    EXPECT_EQ(record_of(object)->count, 0) << "nothing is appended";
    release({&object});
  }
}

TEST_F(AggregateTest, EveryRoutineRefusesAnObjectWithoutAggregate) {
  // A holder carries the vectors but no record until a creation entry fills it in, so both objects
  // here have a null aggregate.
  AggregateObject object = holder();
  AggregateObject other = holder();
  const int16_t values[] = {1, 2};
  for (int32_t routine = 0; routine < 4; ++routine)
    EXPECT_EQ(append(vec(), &object, routine, {1, 2, 3, 4, 5, 6}), kAggregateRequest) << routine;
  EXPECT_EQ(zolpdsvg::yuguenda(&object), kAggregateRequest);
  EXPECT_EQ(zolpdsvg::yugufagg(&object), kAggregateRequest);
  // This entry returns an address and has no status to give, so null is its refusal.
  EXPECT_EQ(zolpdsvg::yugugbox(&object), nullptr);
  EXPECT_EQ(zolpdsvg::yugudwag(handle(), &object, values, 1, 1, 0), kAggregateRequest);
  EXPECT_EQ(zolpdsvg::yugudjag(handle(), &other, &object, &object), kAggregateRequest);
  EXPECT_EQ(other.aggregate, nullptr);
}

// -------------------------------------------------------------- markers

TEST_F(AggregateTest, MarkersEndTheRunsAppendedSinceThePreviousOne) {
  struct Case {
    const char* name;
    const char* script;  // 'p' a point, 'e' end a sub-aggregate
    std::vector<int> markers;
  };
  // A marker is the number of elements appended since the previous marker. In the first row the
  // ends after 3 and 2 points give 3 and 2, and the last point stays unmarked because no end
  // follows it.
  const Case cases[] = {
      {"3, 2 and a trailing run of 1", "pppeppep", {3, 2}},
      {"twice without an append gives a run of 0", "pppee", {3, 0}},
      {"an end before any point", "epp", {0}},
      {"no markers", "pppp", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 1, 0), kOk);
    int k = 0;
    for (const char* s = c.script; *s != '\0'; ++s) {
      if (*s == 'p') {
        // Each point gets its own number, so k is also the count expected at the end; ends add
        // markers but no elements.
        ++k;
        EXPECT_EQ(zolpdsvg::yuguapnt(&object, k, -k), kOk);
      } else {
        EXPECT_EQ(zolpdsvg::yuguenda(&object), kOk);
      }
    }
    EXPECT_EQ(markers(record_of(object)), c.markers);
    EXPECT_EQ(record_of(object)->count, k);
    release({&object});
  }
}

// ------------------------------------------------------------------- join

TEST_F(AggregateTest, JoiningAppendsTheSecondAndCarriesTheRuns) {
  struct Case {
    const char* name;
    int32_t type;
    const char* first;   // script as above ('p' stands for an element of the type)
    const char* second;
    std::vector<int> markers;
  };
  // For points, a side without markers contributes one run of its whole length, 0 if empty; a side
  // with markers contributes them unchanged. So "ppepp" with "ppp" gives 2 and 3. Runs are laid
  // end to end, so that 3 covers the two unmarked points of the first and one point of the second,
  // leaving two unmarked.
  const Case cases[] = {
      {"points without markers", 0, "pppp", "ppp", {4, 3}},
      {"partial markers run into the second", 0, "ppepp", "ppp", {2, 3}},
      {"markers on both", 0, "ppepp", "pepep", {2, 1, 1}},
      {"empty first", 0, "", "pp", {0, 2}},
      {"both empty", 0, "", "", {0, 0}},
      {"lines carry no markers", 1, "pp", "ppp", {}},
      {"boxes", 2, "p", "pp", {}},
      {"arcs", 3, "ppp", "p", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject first = holder();
    AggregateObject second = holder();
    AggregateObject joined = holder();
    std::vector<Fields> expected;
    int k = 0;
    // The numbering continues from the first aggregate into the second, so the elements differ and
    // the contents check also proves their order.
    for (auto [object, script] : {std::pair{&first, c.first}, std::pair{&second, c.second}}) {
      ASSERT_EQ(zolpdsvg::yugudbag(handle(), object, 2, c.type), kOk);
      for (const char* s = script; *s != '\0'; ++s) {
        if (*s == 'e') {
          EXPECT_EQ(zolpdsvg::yuguenda(object), kOk);
          continue;
        }
        ++k;
        Fields f = {k, -k, k + 1, k + 2, 3, 4};
        // Cuts the six values to the element size, two bytes per value: 2 for points, 4 for lines
        // and boxes, 6 for arcs.
        f.resize(record_of(*object)->element_size / 2);
        EXPECT_EQ(append(vec(), object, c.type, f), kOk);
        expected.push_back(f);
      }
    }
    const std::vector<Fields> first_before = contents(record_of(first));
    ASSERT_EQ(zolpdsvg::yugudjag(handle(), &joined, &first, &second), kOk);
    const UserAggregate* j = record_of(joined);
    EXPECT_EQ(j->type, c.type);
    EXPECT_EQ(contents(j), expected);
    // Room for exactly the joined elements, but at least one, since a capacity of 0 is refused at
    // creation.
    EXPECT_EQ(j->capacity, std::max<int>(1, static_cast<int>(expected.size())));
    EXPECT_EQ(markers(j), c.markers);
    // The box is not carried over even if a source had one; it is computed when first asked for.
    EXPECT_EQ(j->bounds_valid, 0);
    EXPECT_EQ(contents(record_of(first)), first_before) << "the given aggregates are not changed";
    release({&first, &second, &joined});
  }
}

TEST_F(AggregateTest, JoiningRefusesDifferentOrUndrawableTypes) {
  struct Case {
    int32_t first;
    int32_t second;
  };
  // Types 4 and 5 are refused even when both sides agree, so equal types alone are not enough for
  // a join.
  for (const Case& c : {Case{0, 1}, Case{3, 2}, Case{4, 4}, Case{5, 5}, Case{4, 0}}) {
    SCOPED_TRACE(std::to_string(c.first) + " with " + std::to_string(c.second));
    AggregateObject first = holder();
    AggregateObject second = holder();
    AggregateObject joined = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &first, 1, c.first), kOk);
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &second, 1, c.second), kOk);
    EXPECT_EQ(zolpdsvg::yugudjag(handle(), &joined, &first, &second), kAggregateRequest);
    EXPECT_EQ(joined.aggregate, nullptr);
    release({&first, &second});
  }
}

// ---------------------------------------------------------------- rewrite

// The status of a rewrite is the drawing entry's answer for the aggregate.
int32_t drawing_answer(zolhost::DeviceHandle* h, AggregateObject* object, int32_t code) {
  return zolpdsvg::yugdagg(h, 0, 0, object, code);
}

TEST_F(AggregateTest, RewriteReplacesTheElementsWithinTheCapacity) {
  struct Case {
    const char* name;
    int32_t count;
    bool accepted;
  };
  // The limit is the capacity of 4, not the 3 points in use, so a rewrite may also add elements.
  // It never grows the storage: 5 is refused and the old points remain.
  const Case cases[] = {
      {"count equal to capacity", 4, true}, {"fewer", 2, true}, {"none", 0, true},
      {"capacity + 1", 5, false},           {"negative", -1, false}, {"INT_MIN", INT_MIN, false},
  };
  const int16_t fresh[] = {9, 9, 8, 8, 7, 7, 6, 6, 5, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 4, 0), kOk);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(zolpdsvg::yuguapnt(&object, i, i), kOk);
    const int32_t status = zolpdsvg::yugudwag(handle(), &object, fresh, c.count, 1, 0);
    if (c.accepted) {
      // The same aggregate is drawn once more with the same code, and the two answers must agree.
      // No fixed status is expected here.
      EXPECT_EQ(status, drawing_answer(handle(), &object, 1));
      std::vector<Fields> expected;
      for (int i = 0; i < c.count; ++i) expected.push_back({fresh[2 * i], fresh[2 * i + 1]});
      EXPECT_EQ(contents(record_of(object)), expected);
    } else {
      EXPECT_EQ(status, kAggregateRequest);
      EXPECT_EQ(contents(record_of(object)), (std::vector<Fields>{{1, 1}, {2, 2}, {3, 3}})) << "nothing changed";
    }
    EXPECT_EQ(record_of(object)->capacity, 4);
    release({&object});
  }
}

// After a rewrite the box describes the new elements, and no run reaches past
// the elements in use.
TEST_F(AggregateTest, RewriteRefreshesTheBoxAndFitsTheRuns) {
  struct Case {
    const char* name;
    int32_t count;
    std::vector<int> markers;        // after the rewrite
    std::vector<int> after_end;      // after one more end of sub-aggregate
  };
  // Five points with ends after the third and fifth give runs 3 and 2. Rewritten to 4 elements,
  // the run of 3 fits but 3 + 2 = 5 does not, so the second is dropped, and the next end closes
  // the one element left over. Rewritten to 2, even the first run is dropped and the next end
  // closes both.
  const Case cases[] = {
      {"same count keeps every run", 5, {3, 2}, {3, 2, 0}},
      {"more elements keep every run", 6, {3, 2}, {3, 2, 1}},
      {"a run reaching past is dropped", 4, {3}, {3, 1}},
      {"exactly the first run", 3, {3}, {3, 0}},
      {"fewer than the first run", 2, {}, {2}},
      {"none", 0, {}, {0}},
  };
  const int16_t fresh[] = {100, -100, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AggregateObject object = holder();
    ASSERT_EQ(zolpdsvg::yugudbag(handle(), &object, 6, 0), kOk);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_EQ(zolpdsvg::yuguapnt(&object, 10 * i, 10 * i), kOk);
      if (i == 3 || i == 5) {
        ASSERT_EQ(zolpdsvg::yuguenda(&object), kOk);
      }
    }
    // Asking for the box here makes it valid before the rewrite, so a box left over from the old
    // points would show up in the comparison below.
    ASSERT_EQ(box_at(zolpdsvg::yugugbox(&object)), (Box{10, 10, 50, 50}));
    zolpdsvg::yugudwag(handle(), &object, fresh, c.count, 1, 0);
    EXPECT_EQ(markers(record_of(object)), c.markers);
    // Starting from the empty box makes the row without elements expect exactly that box.
    Box expected = kEmptyBox;
    for (int i = 0; i < c.count; ++i) {
      expected = {std::min(expected[0], int{fresh[2 * i]}), std::min(expected[1], int{fresh[2 * i + 1]}),
                  std::max(expected[2], int{fresh[2 * i]}), std::max(expected[3], int{fresh[2 * i + 1]})};
    }
    EXPECT_EQ(box_at(zolpdsvg::yugugbox(&object)), expected);
    EXPECT_EQ(zolpdsvg::yuguenda(&object), kOk);
    EXPECT_EQ(markers(record_of(object)), c.after_end);
    release({&object});
  }
}


// ------------------------------------------- through the loaded module

class AggregateModuleTest : public zoltest::ModuleFixture {
 protected:
  // Runs after each test body while the base fixture still exists, so every aggregate a test
  // creates must be freed by the end of its body.
  ~AggregateModuleTest() override { EXPECT_TRUE(pools_empty()); }
  // The object carries the module's own aggregate vector, so the tests below call through the
  // loaded module and not the directly linked entries.
  AggregateObject holder() { return zolhost::make_aggregate_object(record(), &agg()); }
};

TEST_F(AggregateModuleTest, PointsWithRunsArcsAndJoin) {
  AggregateObject points = holder();
  AggregateObject more = holder();
  AggregateObject joined = holder();
  ASSERT_EQ(dev().yugudbag(handle(), &points, 1, 0), kOk);
  EXPECT_EQ(agg().yuguapnt(&points, 10, 20), kOk);
  EXPECT_EQ(agg().yuguapnt(&points, -5, 7), kOk);
  EXPECT_EQ(agg().yuguenda(&points), kOk);
  // Arc points come back through the host's routine into this aggregate.
  EXPECT_EQ(agg().yuguaarc(&points, 200, 200, 100, 100, 0, 5760), kOk);
  // Two points plus the 26 the arc is turned into. They are ordinary points, so the box below
  // follows them: it reaches x 300 = 200 + 100 but stops at y 200, unlike an arc element, which is
  // bounded by its full ellipse.
  EXPECT_EQ(record_of(points)->count, 28);
  EXPECT_EQ(box_at(agg().yugugbox(&points)), (Box{-5, 7, 300, 200}));
  const int16_t three[] = {1, 1, 2, 2, 3, 3};
  ASSERT_EQ(dev().yugudmag(handle(), &more, 3, 0, three), kOk);
  ASSERT_EQ(dev().yugudjag(handle(), &joined, &points, &more), kOk);
  EXPECT_EQ(record_of(joined)->count, 31);
  // The 26 arc points came after the only end, so they have no marker of their own. The second
  // aggregate has none and contributes its length, 3.
  EXPECT_EQ(markers(record_of(joined)), (std::vector<int>{2, 3}));
  for (AggregateObject* o : {&points, &more, &joined}) EXPECT_EQ(agg().yugufagg(o), kOk);
}

TEST_F(AggregateModuleTest, LinesBoxesArcsAndRewrite) {
  struct Case {
    int32_t type;
    Fields element;
    Box box;
  };
  const Case cases[] = {
      {1, {0, 0, 10, -10}, {0, -10, 10, 0}},
      {2, {5, 5, 10, 20}, {5, 5, 15, 25}},
      {3, {50, 50, 10, 20, 0, 5760}, {40, 30, 60, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    AggregateObject object = holder();
    ASSERT_EQ(dev().yugudbag(handle(), &object, 1, c.type), kOk);
    EXPECT_EQ(append(agg(), &object, c.type, c.element), kOk);
    // The same element again fills the capacity of 1 and forces growth to 2, while the box stays
    // that of a single element.
    EXPECT_EQ(append(agg(), &object, c.type, c.element), kOk);
    EXPECT_EQ(record_of(object)->capacity, 2);
    EXPECT_EQ(box_at(agg().yugugbox(&object)), c.box);
    const int16_t zeros[12] = {};
    // Three elements exceed the capacity of 2, so this is refused before the accepted rewrite with
    // one.
    EXPECT_EQ(dev().yugudwag(handle(), &object, zeros, 3, 1, 0), kAggregateRequest);
    EXPECT_EQ(dev().yugudwag(handle(), &object, zeros, 1, 1, 0), dev().yugdagg(handle(), 0, 0, &object, 1));
    EXPECT_EQ(record_of(object)->count, 1);
    // With zero sizes and radii, boxes and arcs shrink to the origin just as the line does, so one
    // expected box serves all three types.
    EXPECT_EQ(box_at(agg().yugugbox(&object)), (Box{0, 0, 0, 0}));
    EXPECT_EQ(agg().yugufagg(&object), kOk);
  }
  EXPECT_EQ(dev().yugudsim(), kOk);
}

}  // namespace
}  // namespace zoltest
