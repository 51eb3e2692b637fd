// Resource lists: ids, lookup, unlinking, replacement and release order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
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

// Long runs of adds and deletes against a model of what the list holds
// (id -> value): every add gives the id the rules give (the newest id plus
// 1, or 0), every held id finds its record, every other id finds nothing.
// The runs are long enough for the index to grow many times and for ids to
// be spread thinly over it.
struct ModelCase {
  const char* name;
  // Calls add() and remove(id) in some order; `newest()` and `oldest()` read
  // the model (-1 for an empty list).
  std::function<void(const std::function<void()>& add, const std::function<void(int64_t)>& remove,
                     const std::function<int64_t()>& newest, const std::function<int64_t()>& oldest)>
      run;
};

TEST_F(ResourceListTest, LookupsFollowTheModel) {
  using Add = std::function<void()>;
  using Remove = std::function<void(int64_t)>;
  using Read = std::function<int64_t()>;
  const ModelCase cases[] = {
      {"ten thousand adds",
       [](const Add& add, const Remove&, const Read&, const Read&) {
         for (int i = 0; i < 10000; ++i) add();
       }},
      {"every other id deleted, oldest first",
       [](const Add& add, const Remove& remove, const Read&, const Read&) {
         for (int i = 0; i < 3000; ++i) add();
         for (int64_t id = 0; id < 3000; id += 2) remove(id);
         for (int i = 0; i < 10; ++i) add();
       }},
      {"the newest deleted and its id given again",
       [](const Add& add, const Remove& remove, const Read& newest, const Read&) {
         for (int i = 0; i < 1000; ++i) add();
         for (int i = 0; i < 1000; ++i) {
           remove(newest());
           add();
         }
         for (int i = 0; i < 500; ++i) remove(newest());
       }},
      {"every 64th id kept",
       [](const Add& add, const Remove& remove, const Read&, const Read&) {
         for (int i = 0; i < 8192; ++i) add();
         for (int64_t id = 0; id < 8192; ++id)
           if (id % 64 != 0) remove(id);
         for (int i = 0; i < 100; ++i) add();
       }},
      {"a window of 50 sliding over 20000 ids",
       [](const Add& add, const Remove& remove, const Read& newest, const Read& oldest) {
         for (int i = 0; i < 20000; ++i) {
           add();
           if (newest() - oldest() >= 50) remove(oldest());
         }
       }},
      {"emptied twice, so that the ids start again at 0",
       [](const Add& add, const Remove& remove, const Read& newest, const Read& oldest) {
         for (int i = 0; i < 300; ++i) add();
         while (newest() >= 0) remove(newest());
         for (int i = 0; i < 300; ++i) add();
         while (oldest() >= 0) remove(oldest());
         for (int i = 0; i < 40; ++i) add();
       }},
      {"ids the list does not hold",
       [](const Add& add, const Remove& remove, const Read& newest, const Read&) {
         for (int i = 0; i < 100; ++i) {
           add();
           remove(newest() + 1);
           remove(-1 - i);
           remove(INT64_MAX - i);
           remove(INT64_MIN + i);
         }
         remove(40);
         remove(40);
       }},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int64_t, int> model;
    int64_t highest = -1;
    int value = 0;
    const auto newest = [&]() -> int64_t { return model.empty() ? -1 : model.rbegin()->first; };
    const auto oldest = [&]() -> int64_t { return model.empty() ? -1 : model.begin()->first; };
    const auto add_one = [&] {
      const int64_t expected = model.empty() ? 0 : newest() + 1;
      const int64_t id = add(value);
      ASSERT_EQ(id, expected);
      model[id] = value++;
      if (id > highest) highest = id;
    };
    const auto remove = [&](int64_t id) {
      zolpdsvg::yugprsdel(list_, id);
      model.erase(id);
      EXPECT_EQ(zolpdsvg::yugprsget(list_, id), nullptr) << id;
    };
    c.run(add_one, remove, newest, oldest);

    EXPECT_EQ(zolpdsvg::yugprsnewest(list_), newest());
    std::vector<int64_t> held;
    for (auto it = model.rbegin(); it != model.rend(); ++it) held.push_back(it->first);
    EXPECT_EQ(chain(list_), held);
    for (int64_t id = -3; id <= highest + 3; ++id) {
      const auto* found = static_cast<Record*>(zolpdsvg::yugprsget(list_, id));
      const auto it = model.find(id);
      if (it == model.end()) {
        EXPECT_EQ(found, nullptr) << id;
      } else {
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->value, it->second) << id;
      }
    }
    for (int64_t far : {INT64_MIN, INT64_MAX, highest + 1000}) EXPECT_EQ(zolpdsvg::yugprsget(list_, far), nullptr);
    // A modify of an unknown id changes nothing; of a held one, that node only.
    if (!model.empty()) {
      const int64_t id = oldest();
      Record* replacement = record(-7);
      auto* previous = static_cast<Record*>(zolpdsvg::yugprsget(list_, id));
      zolpdsvg::yugprsmod(list_, replacement, highest + 1);
      zolpdsvg::yugprsmod(list_, replacement, id);
      EXPECT_EQ(zolpdsvg::yugprsget(list_, id), replacement);
      if (model.size() > 1) {
        EXPECT_NE(zolpdsvg::yugprsget(list_, newest()), replacement);
      }
      zolpdsvg::free_block(env()->pool, previous);
    }

    while (!model.empty()) remove(oldest());
    EXPECT_EQ(list_->newest, nullptr);
    EXPECT_EQ(task().pool().live_blocks(), 1) << "only the head is left: an empty list holds no index";
  }
}

// Each allocation of each of the first 300 adds (their nodes, the pages of
// their ids and the directory's growth) refused in turn: the add fails, or
// (when the refusal never came) succeeds; a failed add leaves the list as
// it was and owns nothing of what it was given.
TEST_F(ResourceListTest, RefusedAddsLeaveTheListUnchanged) {
  int64_t most_refusals = 0;
  for (int held = 0; held < 300; ++held) {
    for (int64_t refused = 1;; ++refused) {
      SCOPED_TRACE("add " + std::to_string(held) + ", allocation " + std::to_string(refused));
      Record* r = record(held);
      const int64_t blocks = task().pool().live_blocks();
      int64_t id = -5;
      task().pool().fail_allocation(refused);
      const int32_t status = zolpdsvg::yugprsadd(list_, r, &id);
      const bool came = !task().pool().failure_pending();
      task().pool().fail_allocation(0);
      if (!came) {
        ASSERT_EQ(status, kOk);
        EXPECT_EQ(id, held);
        most_refusals = std::max(most_refusals, refused - 1);
        break;
      }
      EXPECT_EQ(status, kOutOfMemory);
      EXPECT_EQ(id, -5) << "the id is not written";
      EXPECT_EQ(task().pool().live_blocks(), blocks);
      EXPECT_EQ(zolpdsvg::yugprsnewest(list_), held - 1);
      EXPECT_EQ(zolpdsvg::yugprsget(list_, held), nullptr);
      for (int64_t k = 0; k < held; ++k) {
        const auto* found = static_cast<Record*>(zolpdsvg::yugprsget(list_, k));
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(found->value, k);
      }
      zolpdsvg::free_block(env()->pool, r);
    }
  }
  EXPECT_EQ(chain(list_).size(), 300u);
  EXPECT_EQ(most_refusals, 3) << "an add that needs a node, a page and a larger directory";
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

// The one page of a list's index (the list's ids share it).
void* only_page(const ResourceList* list) {
  EXPECT_EQ(list->page_count, 1);
  for (int64_t i = 0; i < list->page_slots; ++i)
    if (list->pages[i] != nullptr) return list->pages[i];
  return nullptr;
}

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
    // The three ids share one page of the index.
    void* directory = list->pages;
    void* page = only_page(list);
    zolpdsvg::yugprsfree(list);

    // Every node's record and node, newest first, then the index's page and
    // directory, then the head.
    if (with_routine) {
      EXPECT_EQ(g_released, (std::vector<void*>{nodes[2], nodes[1], nodes[0], page, directory, list}));
      ASSERT_EQ(g_routine_calls.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_routine_calls[i].first, owner);
        EXPECT_EQ(g_routine_calls[i].second, records[2 - i]);
      }
    } else {
      EXPECT_EQ(g_released,
                (std::vector<void*>{records[2], nodes[2], records[1], nodes[1], records[0], nodes[0], page, directory, list}));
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
  void* directory = list->pages;
  void* page = only_page(list);
  zolpdsvg::yugprsdel(list, id);
  EXPECT_EQ(g_routine_calls, (std::vector<std::pair<zolhost::TaskEnvironment*, void*>>{{owner, record}}));
  // The node, then the page it left empty, then the directory of the list
  // it left empty.
  EXPECT_EQ(g_released, (std::vector<void*>{node, page, directory}));
  EXPECT_EQ(list->newest, nullptr);
  zolpdsvg::yugprsfree(list);
}

}  // namespace
