// Resource lists: records owned by the module under small integer ids.
#include "binding/resource_list.h"

#include <cstring>

#include "binding/pool_memory.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The node with that id, searching from the newest node towards the oldest.
ResourceNode* find_node(const ResourceList* list, int64_t id) {
  for (ResourceNode* node = list->newest; node != nullptr; node = node->older)
    if (node->id == id) return node;
  return nullptr;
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
  *list = head;
  return kOk;
}

int32_t yugprsadd(ResourceList* list, void* record, int64_t* id) {
  auto* node = alloc_record<ResourceNode>(env_pool(list->owner));
  if (node == nullptr) return kOutOfMemory;
  std::memcpy(node->tag, "YUGPRSID", 8);
  ResourceNode* previous = list->newest;
  node->id = previous != nullptr ? previous->id + 1 : 0;
  node->data = record;
  node->newer = nullptr;
  node->older = previous;
  if (previous != nullptr) previous->newer = node;
  list->newest = node;
  *id = node->id;
  return kOk;
}

void* yugprsget(ResourceList* list, int64_t id) {
  ResourceNode* node = find_node(list, id);
  return node != nullptr ? node->data : nullptr;
}

int64_t yugprsnewest(const ResourceList* list) { return list->newest != nullptr ? list->newest->id : -1; }

void yugprsmod(ResourceList* list, void* record, int64_t id) {
  ResourceNode* node = find_node(list, id);
  if (node != nullptr) node->data = record;
}

void yugprsdel(ResourceList* list, int64_t id) {
  ResourceNode* node = find_node(list, id);
  if (node == nullptr) return;
  if (node->newer != nullptr)
    node->newer->older = node->older;
  else
    list->newest = node->older;
  if (node->older != nullptr) node->older->newer = node->newer;
  release_record(list, node->data);
  free_block(env_pool(list->owner), node);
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
  free_block(pool, list);
}

}  // namespace zolpdsvg
