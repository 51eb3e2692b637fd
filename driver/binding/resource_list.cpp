// Resource lists: records owned by the module under small integer ids.
//
// The chain keeps the order and the ids; the index finds a node by its id.
// Ids are dense (an add takes the newest id plus 1), so the index is paged:
// the nodes of 32 consecutive ids share a page (resource_list.h), where an
// id's low bits give its place, and the pages in use are found by their
// number in the directory, an open-addressed table of page pointers
// (binding/open_table.h) keyed by the page number. A lookup reads one
// directory slot and one page; a palette of colours loaded together shares
// its pages, so choosing among many colours touches little memory.
//
// A page goes as soon as it holds no node, so a list whose ids climb while
// it holds few nodes (a colour loaded and released for every primitive)
// keeps few pages, however high its ids go. The directory is never more
// than half full and doubles when a new page would fill more (each page is
// placed again: constant time an add, amortised). An empty list holds no
// block of its index.
#include "binding/resource_list.h"

#include <cstring>

#include "binding/open_table.h"
#include "binding/pool_memory.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int64_t kFirstPageSlots = 8;
// More directory slots than this would overflow the size of its block.
constexpr int64_t kMostPageSlots = INT64_MAX / static_cast<int64_t>(2 * sizeof(ResourcePage*));

int64_t page_number(int64_t id) { return id >> kResourcePageBits; }
int64_t page_place(int64_t id) { return id & (kResourcePageIds - 1); }

// The directory's slots: a page, filed by its number, or null.
struct PageSlots {
  static bool empty(const ResourcePage* slot) { return slot == nullptr; }
  static uint64_t key(const ResourcePage* slot) { return static_cast<uint64_t>(slot->number); }
};

// The directory slot of the page with that number, or the empty slot that
// ends its search. The directory must exist.
int64_t directory_slot(const ResourceList* list, int64_t number) {
  return find_slot<PageSlots>(list->pages, list->page_slots, static_cast<uint64_t>(number),
                              [number](const ResourcePage* page) { return page->number == number; });
}

// The page with that number, or null; the page found last is tried first
// (a list's lookups keep to few pages: an add's, and a delete's soon after).
ResourcePage* find_page(ResourceList* list, int64_t number) {
  if (list->recent_page != nullptr && list->recent_page->number == number) return list->recent_page;
  if (list->page_slots == 0) return nullptr;
  ResourcePage* page = list->pages[directory_slot(list, number)];
  if (page != nullptr) list->recent_page = page;
  return page;
}

// The node of that id, or null. The newest node and the one before it are
// tried first: they are the ones most asked for (a colour just loaded and
// made current, the one it follows), and a look at them costs less than
// the index's.
ResourceNode* find_node(ResourceList* list, int64_t id) {
  ResourceNode* newest = list->newest;
  if (newest == nullptr) return nullptr;
  if (newest->id == id) return newest;
  if (newest->older != nullptr && newest->older->id == id) return newest->older;
  const ResourcePage* page = find_page(list, page_number(id));
  return page != nullptr ? page->nodes[page_place(id)] : nullptr;
}

// Gives the directory room for one more page: it doubles (or is made) when
// the page would fill more than half of it. False, with the directory as
// it was, when the pool refuses the slots.
bool make_room(ResourceList* list) {
  if (2 * (list->page_count + 1) <= list->page_slots) return true;
  const int64_t slots = list->page_slots > 0 ? 2 * list->page_slots : kFirstPageSlots;
  if (slots > kMostPageSlots) return false;
  ResourcePage** fresh = resized_slots<PageSlots>(env_pool(list->owner), list->pages, list->page_slots, slots);
  if (fresh == nullptr) return false;
  list->pages = fresh;
  list->page_slots = slots;
  return true;
}

// Takes a page out of the directory.
void remove_page(ResourceList* list, const ResourcePage* page) {
  remove_entry<PageSlots>(list->pages, list->page_slots, directory_slot(list, page->number));
  --list->page_count;
  if (list->recent_page == page) list->recent_page = nullptr;
}

void release_directory(ResourceList* list) {
  if (list->pages != nullptr) free_block(env_pool(list->owner), list->pages);
  list->pages = nullptr;
  list->page_slots = 0;
  list->page_count = 0;
  list->recent_page = nullptr;
}

// Releases one record the way the list was told to.
void release_record(ResourceList* list, void* record) {
  if (list->free_routine != nullptr)
    list->free_routine(list->owner, record);
  else
    free_block(env_pool(list->owner), record);
}

}  // namespace

int32_t yugprsalloc(TaskEnvironment* owner, ResourceList** list, ResourceFreeRoutine free_routine) {
  auto* head = alloc_record<ResourceList>(env_pool(owner));
  if (head == nullptr) return kOutOfMemory;
  std::memcpy(head->tag, "YUGPRSCB", 8);
  head->owner = owner;
  head->free_routine = free_routine;
  head->newest = nullptr;
  head->pages = nullptr;
  head->page_slots = 0;
  head->page_count = 0;
  head->recent_page = nullptr;
  *list = head;
  return kOk;
}

int32_t yugprsadd(ResourceList* list, void* record, int64_t* id) {
  PoolObject* pool = env_pool(list->owner);
  auto* node = alloc_record<ResourceNode>(pool);
  if (node == nullptr) return kOutOfMemory;
  ResourceNode* previous = list->newest;
  const int64_t new_id = previous != nullptr ? previous->id + 1 : 0;
  ResourcePage* page = find_page(list, page_number(new_id));
  if (page == nullptr) {
    page = alloc_record<ResourcePage>(pool);
    if (page == nullptr || !make_room(list)) {
      if (page != nullptr) free_block(pool, page);
      free_block(pool, node);
      return kOutOfMemory;
    }
    page->number = page_number(new_id);
    place_entry<PageSlots>(list->pages, list->page_slots, page);
    ++list->page_count;
    list->recent_page = page;
  }
  page->nodes[page_place(new_id)] = node;
  ++page->held;
  std::memcpy(node->tag, "YUGPRSID", 8);
  node->id = new_id;
  node->data = record;
  node->newer = nullptr;
  node->older = previous;
  if (previous != nullptr) previous->newer = node;
  list->newest = node;
  *id = new_id;
  return kOk;
}

void* yugprsget(ResourceList* list, int64_t id) {
  const ResourceNode* node = find_node(list, id);
  return node != nullptr ? node->data : nullptr;
}

int64_t yugprsnewest(const ResourceList* list) { return list->newest != nullptr ? list->newest->id : -1; }

void yugprsmod(ResourceList* list, void* record, int64_t id) {
  ResourceNode* node = find_node(list, id);
  if (node != nullptr) node->data = record;
}

void yugprsdel(ResourceList* list, int64_t id) {
  ResourcePage* page = find_page(list, page_number(id));
  ResourceNode* node = page != nullptr ? page->nodes[page_place(id)] : nullptr;
  if (node == nullptr) return;
  page->nodes[page_place(id)] = nullptr;
  if (node->newer != nullptr)
    node->newer->older = node->older;
  else
    list->newest = node->older;
  if (node->older != nullptr) node->older->newer = node->newer;
  PoolObject* pool = env_pool(list->owner);
  release_record(list, node->data);
  free_block(pool, node);
  if (--page->held > 0) return;
  remove_page(list, page);
  free_block(pool, page);
  if (list->page_count == 0) release_directory(list);
}

void yugprsfree(ResourceList* list) {
  PoolObject* pool = env_pool(list->owner);
  ResourceNode* node = list->newest;
  while (node != nullptr) {
    ResourceNode* older = node->older;
    release_record(list, node->data);
    free_block(pool, node);
    node = older;
  }
  for (int64_t i = 0; i < list->page_slots; ++i)
    if (list->pages[i] != nullptr) free_block(pool, list->pages[i]);
  release_directory(list);
  free_block(pool, list);
}

}  // namespace zolpdsvg
