// Resource lists: ids, lookup, unlinking, replacement and release order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "binding/pool_memory.h"
#include "binding/resource_list.h"
#include "fixtures.h"

namespace {

using zolhost::kOk;
using zolhost::kOutOfMemory;
using zolpdsvg::ResourceList;
using zolpdsvg::ResourceNode;

struct Record {
  int value;
};

class ResourceListTest : public zoltest::HostFixture {
 protected:
  ResourceListTest() { EXPECT_EQ(zolpdsvg::yugprsalloc(env(), &list_, nullptr), kOk); }
  ~ResourceListTest() override {
    if (list_ != nullptr) zolpdsvg::yugprsfree(list_);
    EXPECT_TRUE(pools_empty());
  }

  // A record from the owner's pool, as the list expects when it has no
  // release routine.
  Record* record(int value) {
    auto* r = zolpdsvg::alloc_record<Record>(env()->pool);
    r->value = value;
    return r;
  }
  int64_t add(int value) {
    int64_t id = -1;
    EXPECT_EQ(zolpdsvg::yugprsadd(list_, record(value), &id), kOk);
    return id;
  }

  ResourceList* list_ = nullptr;
};

// The ids from the newest node to the oldest, after checking that the
// `newer` links run the same chain backwards and the ids strictly decrease.
std::vector<int64_t> chain(const ResourceList* list) {
  std::vector<int64_t> ids;
  const ResourceNode* newer = nullptr;
  for (const ResourceNode* node = list->newest; node != nullptr; node = node->older) {
    EXPECT_EQ(std::string(node->tag, 8), "YUGPRSID");
    EXPECT_EQ(node->newer, newer) << "node " << node->id;
    if (!ids.empty()) {
      EXPECT_LT(node->id, ids.back());
    }
    ids.push_back(node->id);
    newer = node;
  }
  return ids;
}

TEST_F(ResourceListTest, NewListIsEmptyAndTagged) {
  EXPECT_EQ(std::string(list_->tag, 8), "YUGPRSCB");
  EXPECT_EQ(list_->owner, env());
  EXPECT_EQ(list_->newest, nullptr);
  EXPECT_EQ(zolpdsvg::yugprsget(list_, 0), nullptr);
}

// A step: add a record (expecting the id given) or delete an id.
struct Step {
  char op;     // '+' add, '-' delete
  int64_t id;  // the id the add must give, or the id to delete
};

struct IdCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int64_t> remaining;  // newest first
};

TEST_F(ResourceListTest, IdsFollowTheNewestNode) {
  const IdCase cases[] = {
      {"three adds count from 0", {{'+', 0}, {'+', 1}, {'+', 2}}, {2, 1, 0}},
      {"deleting the newest frees its id", {{'+', 0}, {'+', 1}, {'+', 2}, {'-', 2}, {'+', 2}}, {2, 1, 0}},
      {"deleting the middle does not", {{'+', 0}, {'+', 1}, {'+', 2}, {'-', 1}, {'+', 3}}, {3, 2, 0}},
      {"an emptied list starts at 0",
       {{'+', 0}, {'+', 1}, {'+', 2}, {'-', 0}, {'-', 2}, {'-', 1}, {'+', 0}},
       {0}},
      {"the only node deleted", {{'+', 0}, {'-', 0}}, {}},
      {"unknown ids change nothing", {{'+', 0}, {'-', 7}, {'-', -1}, {'+', 1}}, {1, 0}},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    int value = 100;
    for (const Step& s : c.steps) {
      if (s.op == '+') {
        EXPECT_EQ(add(value++), s.id);
      } else {
        zolpdsvg::yugprsdel(list_, s.id);
      }
    }
    EXPECT_EQ(chain(list_), c.remaining);
    for (int64_t id : c.remaining) EXPECT_NE(zolpdsvg::yugprsget(list_, id), nullptr) << id;
    // Start the next case from an empty list.
    for (int64_t id : c.remaining) zolpdsvg::yugprsdel(list_, id);
    EXPECT_EQ(list_->newest, nullptr);
    EXPECT_EQ(task().pool().live_blocks(), 1) << "only the head is left";
  }
}

TEST_F(ResourceListTest, UnlinkingKeepsBothDirectionsAndReleasesRecordAndNode) {
  struct Case {
    int64_t deleted;
    std::vector<int64_t> remaining;
  };
  const Case cases[] = {{0, {2, 1}}, {1, {2, 0}}, {2, {1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("deleting " + std::to_string(c.deleted));
    ASSERT_EQ(add(10), 0);
    ASSERT_EQ(add(11), 1);
    ASSERT_EQ(add(12), 2);
    const int64_t blocks = task().pool().live_blocks();
    zolpdsvg::yugprsdel(list_, c.deleted);
    EXPECT_EQ(task().pool().live_blocks(), blocks - 2);
    EXPECT_EQ(chain(list_), c.remaining);
    EXPECT_EQ(list_->newest->newer, nullptr);
    EXPECT_EQ(zolpdsvg::yugprsget(list_, c.deleted), nullptr);
    for (int64_t id : c.remaining)
      EXPECT_EQ(static_cast<Record*>(zolpdsvg::yugprsget(list_, id))->value, 10 + id);
    for (int64_t id : c.remaining) zolpdsvg::yugprsdel(list_, id);
  }
}

TEST_F(ResourceListTest, ModifyReplacesThePointerOnly) {
  add(1);
  add(2);
  auto* old_record = static_cast<Record*>(zolpdsvg::yugprsget(list_, 0));
  Record* replacement = record(42);
  const int64_t blocks = task().pool().live_blocks();
  zolpdsvg::yugprsmod(list_, replacement, 0);
  EXPECT_EQ(zolpdsvg::yugprsget(list_, 0), replacement);
  EXPECT_EQ(old_record->value, 1) << "the old record is neither freed nor changed";
  EXPECT_EQ(task().pool().live_blocks(), blocks);
  zolpdsvg::yugprsmod(list_, old_record, 9);  // unknown id: nothing changes
  EXPECT_EQ(zolpdsvg::yugprsget(list_, 0), replacement);
  zolpdsvg::free_block(env()->pool, old_record);
}

TEST_F(ResourceListTest, AllocationFailuresLeaveTheListUnchanged) {
  add(1);
  int64_t id = -5;
  Record* r = record(2);
  task().pool().fail_allocation(1);
  EXPECT_EQ(zolpdsvg::yugprsadd(list_, r, &id), kOutOfMemory);
  EXPECT_EQ(id, -5) << "the id is not written";
  EXPECT_EQ(chain(list_), std::vector<int64_t>{0});
  zolpdsvg::free_block(env()->pool, r);

  ResourceList* second = reinterpret_cast<ResourceList*>(0x1);
  task().pool().fail_allocation(1);
  EXPECT_EQ(zolpdsvg::yugprsalloc(env(), &second, nullptr), kOutOfMemory);
  EXPECT_EQ(second, reinterpret_cast<ResourceList*>(0x1)) << "nothing is stored";
}

// ---------------------------------------------------------------- release
//
// A pool that records every release, to see the order in which a list gives
// its blocks back.
std::vector<void*> g_released;
std::vector<std::pair<zolhost::TaskEnvironment*, void*>> g_routine_calls;

void* recording_allocate(zolhost::PoolObject*, int64_t size, int32_t) { return std::calloc(1, size > 0 ? size : 1); }
void recording_release(zolhost::PoolObject*, void* block, int32_t a, int32_t b) {
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 4);
  g_released.push_back(block);
  std::free(block);
}
void release_routine(zolhost::TaskEnvironment* owner, void* record) {
  g_routine_calls.emplace_back(owner, record);
  std::free(record);
}

// An owner whose pool records releases; starts with empty records.
struct RecordingOwner {
  RecordingOwner() {
    g_released.clear();
    g_routine_calls.clear();
    pool.allocate = &recording_allocate;
    pool.release = &recording_release;
    env.pool = &pool;
  }
  zolhost::PoolObject pool{};
  zolhost::TaskEnvironment env{};
};

TEST(ResourceListRelease, FreeGoesNewestFirstRecordThenNode) {
  for (bool with_routine : {false, true}) {
    SCOPED_TRACE(with_routine ? "with a release routine" : "without a release routine");
    RecordingOwner recording;
    zolhost::TaskEnvironment* owner = &recording.env;
    ResourceList* list = nullptr;
    ASSERT_EQ(zolpdsvg::yugprsalloc(owner, &list, with_routine ? &release_routine : nullptr), kOk);
    void* records[3];
    ResourceNode* nodes[3];
    for (int i = 0; i < 3; ++i) {
      records[i] = std::calloc(1, 8);
      int64_t id = -1;
      ASSERT_EQ(zolpdsvg::yugprsadd(list, records[i], &id), kOk);
      ASSERT_EQ(id, i);
      nodes[i] = list->newest;
    }
    zolpdsvg::yugprsfree(list);

    if (with_routine) {
      EXPECT_EQ(g_released, (std::vector<void*>{nodes[2], nodes[1], nodes[0], list}));
      ASSERT_EQ(g_routine_calls.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_routine_calls[i].first, owner);
        EXPECT_EQ(g_routine_calls[i].second, records[2 - i]);
      }
    } else {
      EXPECT_EQ(g_released, (std::vector<void*>{records[2], nodes[2], records[1], nodes[1], records[0], nodes[0], list}));
      EXPECT_TRUE(g_routine_calls.empty());
    }
  }
}

TEST(ResourceListRelease, DeleteUsesTheReleaseRoutine) {
  RecordingOwner recording;
  zolhost::TaskEnvironment* owner = &recording.env;
  ResourceList* list = nullptr;
  ASSERT_EQ(zolpdsvg::yugprsalloc(owner, &list, &release_routine), kOk);
  void* record = std::calloc(1, 8);
  int64_t id = -1;
  ASSERT_EQ(zolpdsvg::yugprsadd(list, record, &id), kOk);
  ResourceNode* node = list->newest;
  zolpdsvg::yugprsdel(list, id);
  EXPECT_EQ(g_routine_calls, (std::vector<std::pair<zolhost::TaskEnvironment*, void*>>{{owner, record}}));
  EXPECT_EQ(g_released, std::vector<void*>{node});
  EXPECT_EQ(list->newest, nullptr);
  zolpdsvg::yugprsfree(list);
}

}  // namespace
