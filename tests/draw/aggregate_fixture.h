// What the unit tests of the user aggregates share: the names they take,
// an aggregate's elements and markers as numbers, and the fixture that
// runs the module's code linked in, entered with the test's host.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "binding/entries.h"
#include "binding/globals.h"
#include "draw/user_aggregates.h"
#include "fixtures.h"
#include "host/aggregates.h"

namespace zoltest {

using zolhost::AggregateObject;
using zolhost::kAggregateRequest;
using zolhost::kOk;
using zolhost::kOutOfMemory;
using zolhost::UserAggregateVector;
using zolpdsvg::UserAggregate;

using Fields = std::vector<int>;

inline UserAggregate* record_of(AggregateObject& object) { return static_cast<UserAggregate*>(object.aggregate); }

// The elements in use, each as its 16-bit fields.
inline std::vector<Fields> contents(const UserAggregate* a) {
  std::vector<Fields> out;
  const auto* values = static_cast<const int16_t*>(a->elements);
  const int per = a->element_size / 2;
  for (int i = 0; i < a->count; ++i) out.emplace_back(values + i * per, values + (i + 1) * per);
  return out;
}

inline std::vector<int> markers(const UserAggregate* a) {
  std::vector<int> out;
  for (const zolpdsvg::SubAggregateEnd* m = a->markers; m != nullptr; m = m->next) out.push_back(m->element_count);
  return out;
}

// Unit tests run the module's code linked in, entered with this test's host.
class AggregateTest : public zoltest::HostFixture {
 protected:
  AggregateTest() { mcn_main(host().anchor(), host().process_anchor()); }
  ~AggregateTest() override { EXPECT_TRUE(pools_empty()); }

  const UserAggregateVector& vec() { return zolpdsvg::kUserAggregateVector; }
  AggregateObject holder() { return zolhost::make_aggregate_object(record(), &vec()); }
  // Releases the aggregate of every holder that has one.
  void release(std::initializer_list<AggregateObject*> objects) {
    for (AggregateObject* o : objects)
      if (o->aggregate != nullptr) {
        EXPECT_EQ(zolpdsvg::yugufagg(o), kOk);
      }
  }
};

}  // namespace zoltest
