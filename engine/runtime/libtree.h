// LibTree: an ordered map (red-black tree) of keys and values, copied into
// the nodes (fixed sizes) or held as pointers, with an optional chain of
// duplicate keys per node. A tree takes no lock; its owner serialises use.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemBlockPool;
struct LibTreeNode;

/// Compares two keys of `key_size` bytes (0: the keys are pointers).
/// Result: negative, 0 or positive.
using LibTreeCompare = int (*)(const void* a, const void* b, std::size_t key_size);

/// Called for each entry of a walk with the key and the value (stored
/// pointers, or the addresses of the slots) and the user data. Result: 0 stops.
using LibTreeWalkFn = int (*)(const void* key, void* value, void* data);

enum LibTreeFlags : std::uint32_t {
  LIBTREE_UNIQUE = 0x1,           ///< an insert of an existing key is refused
  LIBTREE_SKIP_DUPLICATES = 0x2,  ///< walks skip duplicates
  LIBTREE_OWNS_POOL = 0x100,      ///< the tree deletes its node pool
};

/// The tree record (64 bytes).
struct LibTree {
  LibTreeNode* root;
  std::uint32_t count;           ///< entries, duplicates included
  LibTreeCompare compare;
  LibTreeNode** path;            ///< path stack of insertion and removal
  std::int32_t path_capacity;
  std::int32_t node_size;        ///< 32 + key slot + value slot
  MemBlockPool* pool;            ///< node pool
  std::uint32_t flags;
  std::int32_t key_size;         ///< bytes copied into the node; 0: the key pointer
  std::int32_t value_size;       ///< bytes copied into the node; 0: the value pointer
  std::int32_t value_slot;       ///< position of the value after the key, in 8-byte words
};

/// A new empty tree with its own node pool. Without `compare`, sized keys
/// compare bytewise and pointer keys by address. Result: null when the node
/// would not fit a pool block.
LibTree* lib_tree_create(LibTreeCompare compare, std::uint32_t flags, std::size_t key_size, std::size_t value_size);

/// A tree of pointer keys and pointer values.
LibTree* lib_tree_create_ptr(LibTreeCompare compare, std::uint32_t flags);

/// An empty tree with `tree`'s settings; with `share_pool` it uses (and does
/// not own) the same node pool.
LibTree* lib_tree_clone_empty(const LibTree* tree, int share_pool);

/// Inserts `key` (the key's bytes, or the key pointer itself for pointer keys)
/// with `value` (likewise). An equal key is refused (0) in a unique tree, else
/// the entry joins the end of that key's duplicate chain. Result: 1 when inserted.
int lib_tree_insert(LibTree* tree, const void* key, const void* value);

/// Finds `key`. Out: `*value` (the stored pointer or the slot's address) when
/// `value` is given. Result: 1 when found, else 0.
int lib_tree_find(const LibTree* tree, const void* key, void** value);

/// Removes entry `n` of `key` (0 the node's own entry, whose first duplicate
/// then takes its place; n > 0 the n-th duplicate). Result: 1 when removed.
int lib_tree_remove_nth(LibTree* tree, const void* key, int n);

/// lib_tree_remove_nth with n = 0.
int lib_tree_remove(LibTree* tree, const void* key);

/// Calls `callback` for every entry in ascending key order (a node, then its
/// duplicates unless LIBTREE_SKIP_DUPLICATES). Result: 0 when stopped, else 1.
int lib_tree_walk(const LibTree* tree, LibTreeWalkFn callback, void* data);

/// Number of entries, duplicates included.
std::uint32_t lib_tree_count(const LibTree* tree);

/// Height of the tree (0 when empty).
int lib_tree_height(const LibTree* tree);

/// Empties the tree; unless `flags` bit 0 is set also frees its path stack,
/// its node pool when it owns it, and the record.
void lib_tree_destroy(LibTree* tree, std::uint32_t flags);
