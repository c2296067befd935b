// Path substitution and file search (module LIB). File names are rewritten
// by an ordered list of rules, built once from:
//   ZT_ORV_SUBSTITUTE  rules such as "/.so$/.dll/ /.o$/.obj/" (the default
//                      turns UNIX library suffixes into Windows ones);
//   ZT_ORV_PATHTABLE   a path-pair table file, or a directory holding
//                      "ztpaths.txt"; else
//   ZT_ORV_PATHDIR     a directory holding "ztpaths.txt";
//   the drive table    a "^" rule per network drive.
// Table lines of more than 2047 characters are skipped whole, with a debug line.
// Patterns: "?" any character, "[x-y]" a range, "$" at the end anchors at the
// end of the name, "^" or "`" first anchors at its start; ESC (27) makes the
// next character literal. "$VAR", "${VAR}" and "$?VAR" expand variables.
#pragma once

#include <cstddef>

/// Substitutes `name` into `buffer` (`size` bytes) and expands its registry
/// references in mode 1; results are cut to size - 1 characters, with error
/// 38 when the substituted name does not fit. Result: `buffer`.
char* zt_string_substitute(char* buffer, const char* name, std::size_t size);

/// Builds the rule list from the environment, the path-pair table and the
/// drive table (done by the first substitution); an earlier list is dropped.
void subst_init();

/// A new block (release with zt_mem_int_release) holding `name` with its
/// variables expanded and every rule applied in order.
char* subst_apply(const char* name);

/// Appends a rule.
void subst_add_rule(const char* pattern, const char* replacement);

/// Frees every rule (library shutdown).
void subst_clear();

/// Size of the out buffer of lib_search_file.
inline constexpr std::size_t kSearchPathSize = 1024;

/// Looks for file `name` (substituted) as a raw path, then along the three
/// ";"-separated directory lists (null allowed); entries beginning with "!"
/// are tried with the base name of each candidate. With `name_only` only the
/// name itself is tried. Result: 1 with the path in `out`, else 0.
int lib_search_file(char* out, const char* name, const char* list1, const char* list2, const char* list3,
                    int name_only);
