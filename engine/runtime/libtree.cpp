// Red-black tree without parent pointers: the descent records the path from
// the root in the tree's path stack and the fix-ups walk back up it
// (insertion and deletion cases as in Cormen et al., "Introduction to
// Algorithms", ch. 13).
#include "runtime/libtree.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>

#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/threadstate.h"

// Header of a node; the key slot follows directly after it, then the value slot. Entries on a
// duplicate chain use only their duplicate link and take no part in the tree's shape or colours.
struct LibTreeNode {
  LibTreeNode* left;
  LibTreeNode* right;
  LibTreeNode* duplicate;  ///< next entry of the same key
  std::int32_t colour;     ///< kRed or kBlack
  std::int32_t unused;
};
static_assert(sizeof(LibTreeNode) == 32);

namespace {
constexpr std::int32_t kRed = 0, kBlack = 1;
constexpr int kPathGrowth = 64;

// Rounds the key up to whole 8-byte words so that the value slot stays aligned: 5 bytes take 8, 12
// bytes take 16. Size 0 means the slot holds the key pointer, also 8 bytes.
std::size_t key_slot_size(const LibTree* t) { return t->key_size ? (static_cast<std::size_t>(t->key_size) + 7) / 8 * 8 : 8; }

char* key_slot(LibTreeNode* n) { return reinterpret_cast<char*>(n + 1); }
char* value_slot(const LibTree* t, LibTreeNode* n) { return key_slot(n) + static_cast<std::size_t>(t->value_slot) * 8; }

const void* stored_key(const LibTree* t, LibTreeNode* n) {
  return t->key_size ? key_slot(n) : *reinterpret_cast<void**>(key_slot(n));
}

// For sized values this is an address inside the node. A later removal may move the entry to
// another node or free the node, so the address must not be kept across one.
void* stored_value(const LibTree* t, LibTreeNode* n) {
  return t->value_size ? value_slot(t, n) : *reinterpret_cast<void**>(value_slot(t, n));
}

// memcmp orders by bytes, not by number: on a little-endian machine the integer 256 (bytes 00 01)
// sorts before 1 (bytes 01 00). std::less gives a total order even for unrelated pointers, which
// plain < does not promise.
int default_compare(const void* a, const void* b, std::size_t size) {
  if (size != 0) return std::memcmp(a, b, size);
  return std::less<const void*>()(a, b) ? -1 : (a == b ? 0 : 1);
}

int compare_keys(const LibTree* t, const void* a, const void* b) {
  return t->compare(a, b, static_cast<std::size_t>(t->key_size));
}

bool is_red(const LibTreeNode* n) { return n != nullptr && n->colour == kRed; }

// Writes the two slots and nothing else. Neither this nor lib_tree_insert clears the links, so
// both count on the pool handing out blocks in which they are null.
LibTreeNode* node_make(LibTree* t, const void* key, const void* value) {
  auto* n = static_cast<LibTreeNode*>(zt_mem_blkfallocate(t->pool));
  if (t->key_size) std::memcpy(key_slot(n), key, static_cast<std::size_t>(t->key_size));
  else std::memcpy(key_slot(n), &key, sizeof key);
  if (t->value_size) std::memcpy(value_slot(t, n), value, static_cast<std::size_t>(t->value_size));
  else std::memcpy(value_slot(t, n), &value, sizeof value);
  return n;
}

// Copies both slots at once, node_size less the 32-byte header. Links and colour of the target
// stay, and the callers have to set its duplicate chain themselves.
void node_copy_entry(const LibTree* t, LibTreeNode* to, LibTreeNode* from) {
  std::memcpy(key_slot(to), key_slot(from), static_cast<std::size_t>(t->node_size) - sizeof(LibTreeNode));
}

// Makes path[depth] writable. One step of 64 is enough because callers raise the depth by one at a
// time and call this before each push.
void path_reserve(LibTree* t, int depth) {
  if (depth < t->path_capacity) return;
  int capacity = t->path_capacity + kPathGrowth;
  t->path = static_cast<LibTreeNode**>(
      zt_mem_int_reallocate(__FILE__, __LINE__, t->path, static_cast<std::size_t>(capacity) * sizeof(LibTreeNode*)));
  t->path_capacity = capacity;
}

// Replaces `old_child` of `parent` (the root when parent is null) by `child`.
void replace_child(LibTree* t, LibTreeNode* parent, LibTreeNode* old_child, LibTreeNode* child) {
  if (parent == nullptr) t->root = child;
  else if (parent->left == old_child) parent->left = child;
  else parent->right = child;
}

// Rotations about `n`, whose parent is `parent`; result: the node now in n's place.
LibTreeNode* rotate_left(LibTree* t, LibTreeNode* parent, LibTreeNode* n) {
  // The subtree r->left lies between n and r in key order, so it can move to n's right. The path
  // stack is not updated here; a caller that walks on afterwards has to correct it.
  LibTreeNode* r = n->right;
  n->right = r->left;
  r->left = n;
  replace_child(t, parent, n, r);
  return r;
}

LibTreeNode* rotate_right(LibTree* t, LibTreeNode* parent, LibTreeNode* n) {
  LibTreeNode* l = n->left;
  n->left = l->right;
  l->right = n;
  replace_child(t, parent, n, l);
  return l;
}

LibTreeNode* path_at(const LibTree* t, int i) { return i >= 0 ? t->path[i] : nullptr; }

// Restores the red-black properties after red `x` was linked below path[depth-1].
void insert_fixup(LibTree* t, LibTreeNode* x, int depth) {
  int i = depth;  // path[i-1] is x's parent
  while (i >= 2 && is_red(t->path[i - 1])) {
    LibTreeNode* p = t->path[i - 1];
    LibTreeNode* g = t->path[i - 2];
    bool left = p == g->left;
    LibTreeNode* uncle = left ? g->right : g->left;
    // With a red uncle, recolouring alone moves the possible red-red pair up two levels, and the
    // walk goes on from g.
    if (is_red(uncle)) {
      p->colour = kBlack;
      uncle->colour = kBlack;
      g->colour = kRed;
      x = g;
      i -= 2;
      continue;
    }
    // An inner grandchild is first turned outwards, so that one rotation about g is enough. The
    // rotation's result becomes p, the node that will take g's place.
    if (left && x == p->right) p = rotate_left(t, g, p);
    else if (!left && x == p->left) p = rotate_right(t, g, p);
    p->colour = kBlack;
    g->colour = kRed;
    if (left) rotate_right(t, path_at(t, i - 3), g);
    else rotate_left(t, path_at(t, i - 3), g);
    break;
  }
  // Recolouring may have left the root red. Blackening it adds one black node to every path alike.
  t->root->colour = kBlack;
}

// Restores the properties after a black node was removed; `x` (maybe null)
// took its place below path[depth-1].
void remove_fixup(LibTree* t, LibTreeNode* x, int depth) {
  int i = depth;
  // Paths through x are one black node short. A red x ends the loop and is blackened below, which
  // makes up for it; at the root the whole tree is short alike, so nothing is left to do.
  while (i > 0 && !is_red(x)) {
    LibTreeNode* p = t->path[i - 1];
    // This also works for a null x: the sibling's side has more black nodes, so the sibling cannot
    // be null and just one child of p matches.
    bool left = x == p->left;
    LibTreeNode* w = left ? p->right : p->left;
    // A red sibling is rotated above p so that x gets a black one. x now lies one level deeper, so
    // w is put into the path before p.
    if (is_red(w)) {
      w->colour = kBlack;
      p->colour = kRed;
      if (left) rotate_left(t, path_at(t, i - 2), p);
      else rotate_right(t, path_at(t, i - 2), p);
      path_reserve(t, i + 1);
      t->path[i - 1] = w;  // w now sits between p and its old parent
      t->path[i] = p;
      ++i;
      w = left ? p->right : p->left;
    }
    LibTreeNode* near_child = left ? w->left : w->right;
    LibTreeNode* far_child = left ? w->right : w->left;
    // Reddening w makes its side short as well, so the shortage moves up to p. If p is red, the
    // loop ends and p turns black.
    if (!is_red(near_child) && !is_red(far_child)) {
      w->colour = kRed;
      x = p;
      --i;
      continue;
    }
    // Here the near nephew is red. Turning it above w gives a sibling with a red far child, the
    // form that the last rotation needs.
    if (!is_red(far_child)) {
      near_child->colour = kBlack;
      w->colour = kRed;
      w = left ? rotate_right(t, p, w) : rotate_left(t, p, w);
      far_child = left ? w->right : w->left;
    }
    // The sibling takes over p's place and colour while p and the far child turn black. That
    // restores x's side without any change further up.
    w->colour = p->colour;
    p->colour = kBlack;
    far_child->colour = kBlack;
    if (left) rotate_left(t, path_at(t, i - 2), p);
    else rotate_right(t, path_at(t, i - 2), p);
    x = t->root;
    break;
  }
  if (x != nullptr) x->colour = kBlack;
}

// Unlinks tree node `z`, found at the end of path[0..depth).
void remove_node(LibTree* t, LibTreeNode* z, int depth) {
  LibTreeNode* y = z;
  // With two children, z stays in the tree: it takes over the entry of its in-order successor y,
  // and y, which has at most one child, is unlinked instead. z joins the path because y lies below
  // it.
  if (z->left != nullptr && z->right != nullptr) {
    path_reserve(t, depth + 1);
    t->path[depth++] = z;
    y = z->right;
    while (y->left != nullptr) {
      path_reserve(t, depth + 1);
      t->path[depth++] = y;
      y = y->left;
    }
    node_copy_entry(t, z, y);
    // z has no chain of its own to lose, since lib_tree_remove_nth calls this just for a node
    // without duplicates.
    z->duplicate = y->duplicate;
  }
  LibTreeNode* x = y->left != nullptr ? y->left : y->right;
  replace_child(t, path_at(t, depth - 1), y, x);
  if (y->colour == kBlack) remove_fixup(t, x, depth);
  mem_blkfrelease(t->pool, y);
}

int walk_node(const LibTree* t, LibTreeNode* n, LibTreeWalkFn callback, void* data) {
  if (n == nullptr) return 1;
  if (!walk_node(t, n->left, callback, data)) return 0;
  // The duplicate link and the right subtree are read after the callback returns, so a callback
  // must not insert into or remove from the tree.
  for (LibTreeNode* e = n; e != nullptr; e = (t->flags & LIBTREE_SKIP_DUPLICATES) ? nullptr : e->duplicate)
    if (!callback(stored_key(t, e), stored_value(t, e), data)) return 0;
  return walk_node(t, n->right, callback, data);
}

void free_nodes(LibTree* t, LibTreeNode* n) {
  if (n == nullptr) return;
  free_nodes(t, n->left);
  free_nodes(t, n->right);
  for (LibTreeNode* e = n; e != nullptr;) {
    LibTreeNode* next = e->duplicate;
    mem_blkfrelease(t->pool, e);
    e = next;
  }
}

int height_of(const LibTreeNode* n) { return n ? 1 + std::max(height_of(n->left), height_of(n->right)) : 0; }

LibTree* tree_make(LibTreeCompare compare, std::uint32_t flags, std::size_t key_size, std::size_t value_size,
                   MemBlockPool* shared_pool) {
  // The root, the count and the path are not set below, so the record relies on coming zeroed from
  // the allocator.
  auto* t = static_cast<LibTree*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(LibTree)));
  t->compare = compare ? compare : default_compare;
  // lib_tree_clone_empty passes on the source's flags. Without this mask a clone that shares a
  // pool would delete it; the flag is set again below when this call creates the pool.
  t->flags = flags & ~static_cast<std::uint32_t>(LIBTREE_OWNS_POOL);
  t->key_size = static_cast<std::int32_t>(key_size);
  t->value_size = static_cast<std::int32_t>(value_size);
  t->value_slot = static_cast<std::int32_t>(key_slot_size(t) / 8);
  std::size_t value_bytes = value_size ? (value_size + 7) / 8 * 8 : 8;
  // Sizes no pool block can hold are handed on as they are (the pool then
  // refuses them) rather than wrapped by the rounding and the int32 fields.
  bool fits = key_size <= kMemPoolMaxBlock && value_size <= kMemPoolMaxBlock;
  // A 12-byte key and a 4-byte value give 32 + 16 + 8 = 56 bytes, with value_slot 2.
  std::size_t node_bytes = fits ? sizeof(LibTreeNode) + key_slot_size(t) + value_bytes : SIZE_MAX;
  t->node_size = static_cast<std::int32_t>(fits ? node_bytes : 0);
  t->pool = shared_pool;
  if (t->pool == nullptr) {
    t->pool = zt_mem_int_blkcreate(__FILE__, __LINE__, node_bytes);
    t->flags |= LIBTREE_OWNS_POOL;
  }
  if (t->pool == nullptr) {
    zt_mem_int_release(__FILE__, __LINE__, t);
    return nullptr;
  }
  path_reserve(t, 0);
  return t;
}
}  // namespace

LibTree* lib_tree_create(LibTreeCompare compare, std::uint32_t flags, std::size_t key_size, std::size_t value_size) {
  ModuleScope scope(MOD_LIB);
  return tree_make(compare, flags, key_size, value_size, nullptr);
}

LibTree* lib_tree_create_ptr(LibTreeCompare compare, std::uint32_t flags) {
  ModuleScope scope(MOD_LIB);
  return tree_make(compare, flags, 0, 0, nullptr);
}

// Equal sizes give equal nodes, so both trees can draw on one pool. Destroy the trees that share
// it before the owner, whose destruction deletes the pool.
LibTree* lib_tree_clone_empty(const LibTree* tree, int share_pool) {
  ModuleScope scope(MOD_LIB);
  LibTreeCompare compare = tree->compare == default_compare ? nullptr : tree->compare;
  return tree_make(compare, tree->flags, static_cast<std::size_t>(tree->key_size),
                   static_cast<std::size_t>(tree->value_size), share_pool ? tree->pool : nullptr);
}

int lib_tree_insert(LibTree* t, const void* key, const void* value) {
  ModuleScope scope(MOD_LIB);
  int depth = 0;
  LibTreeNode* n = t->root;
  int side = 0;
  while (n != nullptr) {
    side = compare_keys(t, key, stored_key(t, n));
    if (side == 0) {
      if (t->flags & LIBTREE_UNIQUE) return 0;
      // The new entry goes to the end, so the chain keeps the order of insertion. The tree's shape
      // does not change and no fix-up is needed.
      LibTreeNode* last = n;
      while (last->duplicate != nullptr) last = last->duplicate;
      last->duplicate = node_make(t, key, value);
      ++t->count;
      return 1;
    }
    path_reserve(t, depth + 1);
    t->path[depth++] = n;
    n = side < 0 ? n->left : n->right;
  }
  LibTreeNode* fresh = node_make(t, key, value);
  fresh->colour = kRed;
  // side still holds the comparison with this parent, the last node visited, and so tells which of
  // its links is free.
  LibTreeNode* parent = path_at(t, depth - 1);
  if (parent == nullptr) t->root = fresh;
  else if (side < 0) parent->left = fresh;
  else parent->right = fresh;
  insert_fixup(t, fresh, depth);
  ++t->count;
  return 1;
}

int lib_tree_find(const LibTree* t, const void* key, void** value) {
  for (LibTreeNode* n = t->root; n != nullptr;) {
    int side = compare_keys(t, key, stored_key(t, n));
    if (side == 0) {
      if (value) *value = stored_value(t, n);
      return 1;
    }
    n = side < 0 ? n->left : n->right;
  }
  return 0;
}

int lib_tree_remove_nth(LibTree* t, const void* key, int n) {
  ModuleScope scope(MOD_LIB);
  int depth = 0;
  LibTreeNode* node = t->root;
  while (node != nullptr) {
    int side = compare_keys(t, key, stored_key(t, node));
    if (side == 0) break;
    path_reserve(t, depth + 1);
    t->path[depth++] = node;
    node = side < 0 ? node->left : node->right;
  }
  if (node == nullptr || n < 0) return 0;
  if (n > 0) {
    LibTreeNode* before = node;
    // With n = 2 the loop runs once and stops at the first duplicate, so the second is unlinked.
    // With n past the end it stops at the last entry and the result is 0.
    for (int i = 1; i < n && before->duplicate != nullptr; ++i) before = before->duplicate;
    LibTreeNode* gone = before->duplicate;
    if (gone == nullptr) return 0;
    before->duplicate = gone->duplicate;
    mem_blkfrelease(t->pool, gone);
  } else if (LibTreeNode* first = node->duplicate) {
    // The node keeps its place and takes the first duplicate's entry, so shape and colours are
    // untouched.
    node_copy_entry(t, node, first);
    node->duplicate = first->duplicate;
    mem_blkfrelease(t->pool, first);
  } else {
    remove_node(t, node, depth);
  }
  --t->count;
  return 1;
}

int lib_tree_remove(LibTree* tree, const void* key) { return lib_tree_remove_nth(tree, key, 0); }

int lib_tree_walk(const LibTree* tree, LibTreeWalkFn callback, void* data) {
  return walk_node(tree, tree->root, callback, data);
}

std::uint32_t lib_tree_count(const LibTree* tree) { return tree->count; }

int lib_tree_height(const LibTree* tree) { return height_of(tree->root); }

void lib_tree_destroy(LibTree* t, std::uint32_t flags) {
  ModuleScope scope(MOD_LIB);
  // Nodes go back one by one, so that a pool shared with other trees regains its blocks.
  free_nodes(t, t->root);
  t->root = nullptr;
  t->count = 0;
  if (flags & 1u) return;
  zt_mem_int_release(__FILE__, __LINE__, t->path);
  if (t->flags & LIBTREE_OWNS_POOL) zt_mem_blkdelete(t->pool);
  zt_mem_int_release(__FILE__, __LINE__, t);
}
