// Named symbol tables of the LIB module: hash tables of symbols, each with
// numbered attributes (a text and a 64-bit value), found by name and by
// attribute value; and the standard CRC-32. Tables are known by their index
// in the process-wide table list. Operations on one table are not
// serialised: their callers do that.
#pragma once

#include <cstddef>
#include <cstdint>

struct LibSymbol;
struct LibAttribute;
struct LibHashEntry;

/// One of a table's two hashes (by name, by value).
struct LibHash {
  LibHashEntry** buckets;
  std::uint32_t bucket_count;
  std::uint32_t entry_count;
};

/// A symbol table.
struct SymbolTable {
  char* name;
  LibHash symbols;              ///< by symbol name
  LibHash values;               ///< by attribute value
  LibSymbol* last_symbol;       ///< one-entry cache of lookups by name
  LibAttribute* last_attribute; ///< one-entry cache of lookups by value
};

/// Buckets of a new hash (the first prime above 1024).
inline constexpr std::uint32_t kSymbolTableBuckets = 1031;

/// Called for each attribute by lib_sym_enumerate: (symbol name, attribute
/// text, attribute number, value, user data). Result: 0 stops.
using LibSymEnumFn = int (*)(const char* name, const char* text, int number, std::uint64_t value, void* data);

/// Creates the symbol-table lock (library start-up).
void lib_sym_init();

/// Deletes every table, the pools and the lock (library shutdown).
void lib_sym_exit();

/// A new empty table named `name`. Result: its index.
int lib_sym_create_table(const char* name);

/// Deletes table `index` with all its symbols. Result: 1, or 0 with error 49
/// for an invalid index.
int lib_sym_delete_table(int index);

/// The table of `index`; null with error 45 "get_symboltable: invalid
/// symboltable index" for an invalid or freed index.
SymbolTable* lib_sym_table(int index);

/// Adds symbol `name` in front of (hiding) any of the same name. Result: 1
/// when one of that name existed, 0 when not, -1 for an invalid table.
int lib_sym_add_symbol(int index, const char* name);

/// The newest symbol named `name`, or null.
LibSymbol* lib_sym_find(int index, const char* name);

/// Deletes the newest symbol named `name` with its attributes.
/// Result: 1, or 0 when there is none.
int lib_sym_delete_symbol(int index, const char* name);

/// Appends an attribute (text copied, may be null) to symbol `name`.
/// Result: its number (0, 1, ...), or -1 with warning 9 when not found.
int zt_sym_add_attribute(int index, const char* name, const char* text, std::uint64_t value);

/// Gives attribute `number` of symbol `name` a new value. Result: 1, or 0
/// with warning 13 when the symbol or attribute does not exist.
int zt_sym_edit_attribute(int index, const char* name, int number, std::uint64_t value);

/// Value of attribute `number` of symbol `name`; 0 when it does not exist.
std::uint64_t lib_sym_get_attribute(int index, const char* name, int number);

/// Name of the symbol whose attribute `number` has `value`, or null.
const char* lib_sym_find_by_value(int index, int number, std::uint64_t value);

/// Calls `callback` for every attribute of every symbol, bucket by bucket.
/// Result: 0 when the callback stopped it (or the table is invalid), else 1.
/// The callback must not add or delete symbols of the table (that frees or
/// moves what the walk stands on): collect the names, then change the table.
int lib_sym_enumerate(int index, LibSymEnumFn callback, void* data);

/// Number of attributes of `symbol` and its attribute array's capacity.
void lib_sym_symbol_attributes(const LibSymbol* symbol, int* count, int* capacity);

/// The name hash of the tables.
std::uint32_t lib_sym_hash_name(const char* name);

/// Standard CRC-32 (reflected 0xEDB88320, initial all ones, final complement).
std::uint32_t lib_crc32(const void* bytes, std::size_t length);
