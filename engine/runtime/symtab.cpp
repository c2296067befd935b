// Chained hash tables that grow to the first prime not below twice their
// size plus one once they are half full; entries and symbols come from three
// pools shared by all tables.
#include "runtime/symtab.h"

#include <cstring>

#include "runtime/lock.h"
#include "runtime/mem.h"
#include "runtime/mempool.h"
#include "runtime/msg.h"
#include "runtime/threadstate.h"

struct LibSymbol {
  char* name;
  LibAttribute** attributes;
  std::int32_t capacity;
  std::int32_t count;
};

struct LibAttribute {
  const char* symbol_name;
  char* text;
  std::uint64_t value;
  std::int32_t number;
};

struct LibHashEntry {
  std::uint64_t key;  ///< a symbol's name pointer or an attribute's value
  void* item;
  LibHashEntry* next;
};

namespace {
constexpr int kAttributeGrowth = 32;

LockHandle table_lock;
SymbolTable** tables;
int table_count;
MemBlockPool* symbol_pool;
MemBlockPool* attribute_pool;
MemBlockPool* entry_pool;

bool is_prime(std::uint32_t n) {
  if (n < 2) return false;
  for (std::uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

std::uint32_t next_prime(std::uint32_t n) {
  while (!is_prime(n)) ++n;
  return n;
}

const char* entry_name(const LibHashEntry* e) { return reinterpret_cast<const char*>(e->key); }

std::uint32_t bucket_of_name(const LibHash& h, const char* name) { return lib_sym_hash_name(name) % h.bucket_count; }
std::uint32_t bucket_of_value(const LibHash& h, std::uint64_t value) {
  return static_cast<std::uint32_t>(value % h.bucket_count);
}

void hash_init(LibHash& h) {
  h.bucket_count = kSymbolTableBuckets;
  h.entry_count = 0;
  h.buckets = static_cast<LibHashEntry**>(
      zt_mem_int_allocate(__FILE__, __LINE__, kSymbolTableBuckets * sizeof(LibHashEntry*)));
}

void hash_grow_if_full(LibHash& h, bool by_name) {
  if (h.entry_count <= h.bucket_count / 2) return;
  std::uint32_t count = next_prime(2 * h.bucket_count + 1);
  auto* buckets = static_cast<LibHashEntry**>(zt_mem_int_allocate(__FILE__, __LINE__, count * sizeof(LibHashEntry*)));
  for (std::uint32_t b = 0; b < h.bucket_count; ++b) {
    for (LibHashEntry* e = h.buckets[b]; e != nullptr;) {
      LibHashEntry* next = e->next;
      std::uint32_t to = by_name ? lib_sym_hash_name(entry_name(e)) % count : static_cast<std::uint32_t>(e->key % count);
      e->next = buckets[to];
      buckets[to] = e;
      e = next;
    }
  }
  zt_mem_int_release(__FILE__, __LINE__, h.buckets);
  h.buckets = buckets;
  h.bucket_count = count;
}

void hash_insert(LibHash& h, bool by_name, std::uint64_t key, void* item) {
  hash_grow_if_full(h, by_name);
  auto* e = static_cast<LibHashEntry*>(zt_mem_blkallocate(entry_pool));
  e->key = key;
  e->item = item;
  std::uint32_t b = by_name ? bucket_of_name(h, reinterpret_cast<const char*>(key)) : bucket_of_value(h, key);
  e->next = h.buckets[b];
  h.buckets[b] = e;
  ++h.entry_count;
}

// Removes the entry of `item`; result: false when it is not there.
bool hash_remove(LibHash& h, std::uint32_t bucket, void* item) {
  for (LibHashEntry** link = &h.buckets[bucket]; *link != nullptr; link = &(*link)->next) {
    if ((*link)->item != item) continue;
    LibHashEntry* gone = *link;
    *link = gone->next;
    zt_mem_blkrelease(entry_pool, gone);
    --h.entry_count;
    return true;
  }
  return false;
}

void remove_or_warn(LibHash& h, std::uint32_t bucket, void* item) {
  if (!hash_remove(h, bucket, item)) zt_nwarning(15, "delete_hashbucket: cannot delete hashbucket");
}

LibSymbol* find_symbol(SymbolTable* t, const char* name) {
  if (t->last_symbol != nullptr && std::strcmp(t->last_symbol->name, name) == 0) return t->last_symbol;
  for (LibHashEntry* e = t->symbols.buckets[bucket_of_name(t->symbols, name)]; e != nullptr; e = e->next) {
    if (std::strcmp(entry_name(e), name) != 0) continue;
    t->last_symbol = static_cast<LibSymbol*>(e->item);
    return t->last_symbol;
  }
  return nullptr;
}

void free_attribute(SymbolTable* t, LibAttribute* a) {
  remove_or_warn(t->values, bucket_of_value(t->values, a->value), a);
  zt_mem_int_release(__FILE__, __LINE__, a->text);
  zt_mem_blkrelease(attribute_pool, a);
}

void free_symbol(SymbolTable* t, LibSymbol* s) {
  for (int i = 0; i < s->count; ++i) free_attribute(t, s->attributes[i]);
  remove_or_warn(t->symbols, bucket_of_name(t->symbols, s->name), s);
  zt_mem_int_release(__FILE__, __LINE__, s->attributes);
  zt_mem_int_release(__FILE__, __LINE__, s->name);
  zt_mem_blkrelease(symbol_pool, s);
  t->last_symbol = nullptr;
  t->last_attribute = nullptr;
}

void free_table(SymbolTable* t) {
  for (std::uint32_t b = 0; b < t->symbols.bucket_count; ++b)
    while (t->symbols.buckets[b] != nullptr) free_symbol(t, static_cast<LibSymbol*>(t->symbols.buckets[b]->item));
  zt_mem_int_release(__FILE__, __LINE__, t->symbols.buckets);
  zt_mem_int_release(__FILE__, __LINE__, t->values.buckets);
  zt_mem_int_release(__FILE__, __LINE__, t->name);
  zt_mem_int_release(__FILE__, __LINE__, t);
}

void ensure_pools() {
  if (symbol_pool != nullptr) return;
  symbol_pool = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(LibSymbol));
  attribute_pool = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(LibAttribute));
  entry_pool = zt_mem_int_blkcreate(__FILE__, __LINE__, sizeof(LibHashEntry));
}

SymbolTable* table_at(int index, int code) {
  SymbolTable* t = nullptr;
  if (table_lock != nullptr) {
    zt_lock(table_lock);
    if (index >= 0 && index < table_count) t = tables[index];
    zt_unlock(table_lock);
  }
  if (t == nullptr) zt_nerror(code, "get_symboltable: invalid symboltable index");
  return t;
}
}  // namespace

void lib_sym_init() {
  ModuleScope scope(MOD_LIB);
  if (table_lock == nullptr) zt_init_lock(&table_lock);
}

void lib_sym_exit() {
  ModuleScope scope(MOD_LIB);
  if (table_lock == nullptr) return;
  for (int i = 0; i < table_count; ++i)
    if (tables[i] != nullptr) free_table(tables[i]);
  zt_mem_int_release(__FILE__, __LINE__, tables);
  tables = nullptr;
  table_count = 0;
  if (symbol_pool != nullptr) {
    zt_mem_blkdelete(symbol_pool);
    zt_mem_blkdelete(attribute_pool);
    zt_mem_blkdelete(entry_pool);
    symbol_pool = attribute_pool = entry_pool = nullptr;
  }
  zt_delete_lock(&table_lock);
}

int lib_sym_create_table(const char* name) {
  ModuleScope scope(MOD_LIB);
  auto* t = static_cast<SymbolTable*>(zt_mem_int_allocate(__FILE__, __LINE__, sizeof(SymbolTable)));
  t->name = zt_mem_int_strdup(__FILE__, __LINE__, name ? name : "");
  hash_init(t->symbols);
  hash_init(t->values);
  if (table_lock == nullptr) lib_sym_init();
  zt_lock(table_lock);
  ensure_pools();
  int index = 0;
  while (index < table_count && tables[index] != nullptr) ++index;
  if (index == table_count) {
    tables = static_cast<SymbolTable**>(
        zt_mem_int_reallocate(__FILE__, __LINE__, tables, static_cast<std::size_t>(table_count + 1) * sizeof(SymbolTable*)));
    ++table_count;
  }
  tables[index] = t;
  zt_unlock(table_lock);
  return index;
}

int lib_sym_delete_table(int index) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 49);
  if (t == nullptr) return 0;
  zt_lock(table_lock);
  tables[index] = nullptr;
  zt_unlock(table_lock);
  free_table(t);
  return 1;
}

SymbolTable* lib_sym_table(int index) {
  ModuleScope scope(MOD_LIB);
  return table_at(index, 45);
}

int lib_sym_add_symbol(int index, const char* name) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  if (t == nullptr) return -1;
  int existed = find_symbol(t, name) != nullptr ? 1 : 0;
  auto* s = static_cast<LibSymbol*>(zt_mem_blkallocate(symbol_pool));
  s->name = zt_mem_int_strdup(__FILE__, __LINE__, name);
  hash_insert(t->symbols, true, reinterpret_cast<std::uint64_t>(s->name), s);
  t->last_symbol = s;
  return existed;
}

LibSymbol* lib_sym_find(int index, const char* name) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  return t != nullptr ? find_symbol(t, name) : nullptr;
}

int lib_sym_delete_symbol(int index, const char* name) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  LibSymbol* s = t != nullptr ? find_symbol(t, name) : nullptr;
  if (s == nullptr) return 0;
  free_symbol(t, s);
  return 1;
}

int zt_sym_add_attribute(int index, const char* name, const char* text, std::uint64_t value) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  LibSymbol* s = t != nullptr ? find_symbol(t, name) : nullptr;
  if (s == nullptr) {
    zt_nwarning(9, "zt_sym_add_attribute: symbol not found (\"%s\")", name);
    return -1;
  }
  if (s->count == s->capacity) {
    s->capacity += kAttributeGrowth;
    s->attributes = static_cast<LibAttribute**>(zt_mem_int_reallocate(
        __FILE__, __LINE__, s->attributes, static_cast<std::size_t>(s->capacity) * sizeof(LibAttribute*)));
  }
  auto* a = static_cast<LibAttribute*>(zt_mem_blkallocate(attribute_pool));
  a->symbol_name = s->name;
  a->text = zt_mem_int_strdup(__FILE__, __LINE__, text);
  a->value = value;
  a->number = s->count;
  s->attributes[s->count++] = a;
  hash_insert(t->values, false, value, a);
  return a->number;
}

int zt_sym_edit_attribute(int index, const char* name, int number, std::uint64_t value) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  LibSymbol* s = t != nullptr ? find_symbol(t, name) : nullptr;
  if (s == nullptr || number < 0 || number >= s->count) {
    zt_nwarning(13, "zt_sym_edit_attribute: symbol not found (\"%s\")", name);
    return 0;
  }
  LibAttribute* a = s->attributes[number];
  remove_or_warn(t->values, bucket_of_value(t->values, a->value), a);
  a->value = value;
  hash_insert(t->values, false, value, a);
  t->last_attribute = nullptr;
  return 1;
}

std::uint64_t lib_sym_get_attribute(int index, const char* name, int number) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  LibSymbol* s = t != nullptr ? find_symbol(t, name) : nullptr;
  if (s == nullptr || number < 0 || number >= s->count) return 0;
  return s->attributes[number]->value;
}

const char* lib_sym_find_by_value(int index, int number, std::uint64_t value) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  if (t == nullptr) return nullptr;
  LibAttribute* cached = t->last_attribute;
  if (cached != nullptr && cached->value == value && cached->number == number) return cached->symbol_name;
  for (LibHashEntry* e = t->values.buckets[bucket_of_value(t->values, value)]; e != nullptr; e = e->next) {
    auto* a = static_cast<LibAttribute*>(e->item);
    if (e->key != value || a->number != number) continue;
    t->last_attribute = a;
    return a->symbol_name;
  }
  return nullptr;
}

int lib_sym_enumerate(int index, LibSymEnumFn callback, void* data) {
  ModuleScope scope(MOD_LIB);
  SymbolTable* t = table_at(index, 45);
  if (t == nullptr) return 0;
  for (std::uint32_t b = 0; b < t->symbols.bucket_count; ++b)
    for (LibHashEntry* e = t->symbols.buckets[b]; e != nullptr; e = e->next) {
      auto* s = static_cast<LibSymbol*>(e->item);
      for (int i = 0; i < s->count; ++i) {
        const LibAttribute* a = s->attributes[i];
        if (!callback(s->name, a->text, a->number, a->value, data)) return 0;
      }
    }
  return 1;
}

void lib_sym_symbol_attributes(const LibSymbol* symbol, int* count, int* capacity) {
  *count = symbol->count;
  *capacity = symbol->capacity;
}

std::uint32_t lib_sym_hash_name(const char* name) {
  std::uint32_t h = 0;
  unsigned shift = 1;
  for (const char* p = name; *p != '\0'; ++p) {
    auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    std::uint32_t d = c + (shift < 32 ? h << shift : 0u);
    if (d < 0x10000000u) {
      h = d;
      ++shift;
    } else {
      h = d ^ ((d >> 28) * 0x10000010u);
      shift = 2;
    }
  }
  return h;
}

std::uint32_t lib_crc32(const void* bytes, std::size_t length) {
  static const auto table = [] {
    struct Table {
      std::uint32_t entry[256];
    } t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entry[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length; ++i) crc = table.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
