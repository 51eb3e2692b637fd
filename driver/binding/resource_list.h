// Resource lists: records the module owns, named by small integer ids.
//
// A resource list keeps pointers to records under 64-bit ids so that the host
// can name a record by its id. The document's colour list is one: its
// `ColorRecord`s are kept here and the colour handles the host receives are
// the ids of their nodes.
//
// What callers may rely on:
// - `yugprsadd` gives the id under which `yugprsget` and `yugprsdel` find the
//   record again. Ids are unique within a list: a new node gets the newest
//   node's id plus 1, or 0 when the list is empty. An id becomes free again
//   when the newest node is deleted (the next add reuses it), and a list that
//   has become empty starts again at 0.
// - Records stay where they are: the list stores the pointer, never a copy.
//   From `yugprsadd` on the list owns the record and releases it when its
//   node is deleted or the list is freed: through the list's free routine
//   when it has one, else by returning it to the owner's pool (so such a
//   record must come from that pool).
// - `yugprsget` gives null, never a failure, for an id the list does not
//   hold; `yugprsmod` and `yugprsdel` then do nothing.
// - Head and nodes come from the owner's pool (zero-filled record flags).
// - Finding a node by its id (get, modify, delete) takes the same time
//   however many nodes the list holds: an index from id to node stands
//   beside the chain (resource_list.cpp). Its blocks come from the owner's
//   pool too; an add whose index cannot grow fails as an add whose node
//   the pool refuses does, and the index holds no block while the list is
//   empty.
// - The routines do not check the list pointer: every caller passes a list
//   made by `yugprsalloc`.
//
// Nothing else in the module touches a list's insides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/globals.h"

namespace zolpdsvg {

// Releases one record of a list: called with the list's owner and the record.
using ResourceFreeRoutine = void (*)(zolhost::TaskEnvironment* owner, void* record);

// One record of a list (eye-catcher "YUGPRSID").
struct ResourceNode {
  char tag[8];           // "YUGPRSID"
  int64_t id;            // unique within the list
  void* data;            // the record, owned by the list
  ResourceNode* newer;   // the node added after this one; null for the newest
  ResourceNode* older;   // the node added before this one; null for the oldest
};
static_assert(offsetof(ResourceNode, tag) == 0);
static_assert(offsetof(ResourceNode, id) == 8);
static_assert(offsetof(ResourceNode, data) == 16);
static_assert(offsetof(ResourceNode, newer) == 24);
static_assert(offsetof(ResourceNode, older) == 32);

// One page of a list's index: the nodes of the ids `number` * 32 to
// `number` * 32 + 31, each at its id's place (null where the list holds no
// node of that id); `held` counts the nodes.
constexpr int kResourcePageBits = 5;
constexpr int64_t kResourcePageIds = int64_t{1} << kResourcePageBits;
struct ResourcePage {
  int64_t number;
  int64_t held;
  ResourceNode* nodes[kResourcePageIds];
};

// The list head (eye-catcher "YUGPRSCB"). The chain from `newest` through
// the `older` links visits every node once, in strictly decreasing id; the
// `newer` links run the same chain backwards. The index after `newest`
// holds every node of the chain once, on the page of its id.
struct ResourceList {
  char tag[8];                       // "YUGPRSCB"
  zolhost::TaskEnvironment* owner;            // its pool holds head, nodes and (without a free routine) records
  ResourceFreeRoutine free_routine;  // null: records go back to the owner's pool
  ResourceNode* newest;              // null when the list is empty
  ResourcePage** pages;              // the pages that hold a node, by number; null when the list is empty
  int64_t page_slots;                // the length of `pages`: a power of two, or 0
  int64_t page_count;                // the pages in `pages`
  ResourcePage* recent_page;         // the page found last, or null: tried before the directory
};
static_assert(offsetof(ResourceList, tag) == 0);
static_assert(offsetof(ResourceList, owner) == 8);
static_assert(offsetof(ResourceList, free_routine) == 16);
static_assert(offsetof(ResourceList, newest) == 24);
static_assert(offsetof(ResourceList, pages) == 32);

// Creates an empty list owned by `owner`, with `free_routine` (null allowed),
// and stores its address through `list`. 0, or out of memory (nothing stored).
int32_t yugprsalloc(zolhost::TaskEnvironment* owner, ResourceList** list, ResourceFreeRoutine free_routine);

// Adds `record` as the newest node and writes its id through `id`. 0, or out
// of memory for the node or the index's growth (no node added, id not
// written).
int32_t yugprsadd(ResourceList* list, void* record, int64_t* id);

// The record of the node with that id, or null. The list is not changed.
void* yugprsget(ResourceList* list, int64_t id);

// The id of the newest node (the one the last add made and no delete
// removed), or -1 for an empty list.
int64_t yugprsnewest(const ResourceList* list);

// Puts `record` in place of the record of the node with that id; the previous
// record is not released. An id the list does not hold changes nothing.
void yugprsmod(ResourceList* list, void* record, int64_t id);

// Unlinks the node with that id and releases its record and then the node
// (then the node's page when it holds no other, then the index's directory
// when the list is empty). An id the list does not hold changes nothing.
void yugprsdel(ResourceList* list, int64_t id);

// Releases every node, newest first (the node's record, then the node), then
// the index (its pages, then its directory) and finally the head.
void yugprsfree(ResourceList* list);

}  // namespace zolpdsvg
