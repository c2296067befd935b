#include "runtime/subst.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/process.h"
#include "runtime/mem.h"
#include "runtime/msg.h"
#include "runtime/registry.h"
#include "runtime/threadstate.h"

namespace {
constexpr char kEscape = 27;
constexpr std::size_t kTextLimit = 4095;
constexpr std::size_t kRuleTextLimit = 2046;
constexpr std::size_t kTableLineLimit = 2047;
const char* const kDefaultRules = "/.so$/.dll/ /.o$/.obj/ /.a$/.lib/";

struct Rule {
  std::string pattern;
  std::string replacement;
};
// Built once (under the build lock, so that two threads' first substitutions
// cannot build it together) and read without a lock afterwards.
std::vector<Rule>* rules;
std::atomic<bool> rules_ready{false};
std::recursive_mutex build_lock;
bool rules_building = false;  // under build_lock: a nested first use sees the list being built

std::string cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::string normalised(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Expands $VAR, ${VAR} and $?VAR. Result: false after error 39 or 40, with
// `out` holding the text up to the reference.
bool expand_variables(const std::string& text, std::string* out) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == kEscape && i + 1 < text.size()) {
      result += text[++i];
      continue;
    }
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c != '$' || !(next == '{' || next == '_' || next == '?' || std::isalnum(static_cast<unsigned char>(next)))) {
      result += c;
      continue;
    }
    std::size_t at = i + 1;
    bool braced = text[at] == '{';
    if (braced) ++at;
    bool ask = at < text.size() && text[at] == '?';
    if (ask) ++at;
    std::size_t end = at;
    if (braced) {
      end = text.find('}', at);
      if (end == std::string::npos) {
        zt_nerror(39, "path substitution: unterminated $var name \"%s\"", text.c_str() + at);
        *out = cut(result, kTextLimit);
        return false;
      }
    } else {
      while (end < text.size() && is_name_char(text[end])) ++end;
    }
    std::string name = text.substr(at, end - at);
    const char* value = std::getenv(name.c_str());
    if (ask) {
      if (value) result += '1';
    } else if (value == nullptr) {
      zt_nerror(40, "path substitution: undefined $var \"%s\"", name.c_str());
      *out = cut(result, kTextLimit);
      return false;
    } else {
      result += value;
    }
    i = braced ? end : end - 1;
  }
  *out = cut(result, kTextLimit);
  return true;
}

// Checks the "[x-y]" groups of a pattern.
bool pattern_valid(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '[') continue;
    if (i + 4 >= pattern.size() + 0 || pattern[i + 2] != '-' || pattern[i + 4] != ']') return false;
    i += 4;
  }
  return true;
}

// Length of the match of `pattern` at text[at], or -1.
long match_at(const std::string& pattern, const std::string& text, std::size_t at) {
  std::size_t t = at;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    char c = pattern[p];
    if (c == '$' && p + 1 == pattern.size()) return t == text.size() ? static_cast<long>(t - at) : -1;
    if (t >= text.size()) return -1;
    if (c == '[') {
      if (text[t] < pattern[p + 1] || text[t] > pattern[p + 3]) return -1;
      p += 4;
    } else if (c != '?' && c != text[t]) {
      return -1;
    }
    ++t;
  }
  return static_cast<long>(t - at);
}

std::string apply_rule(const Rule& rule, const std::string& text) {
  bool anchored = !rule.pattern.empty() && (rule.pattern[0] == '^' || rule.pattern[0] == '`');
  std::string pattern = anchored ? rule.pattern.substr(1) : rule.pattern;
  if (!pattern_valid(pattern)) {
    zt_nerror(44, "path substitution: incorrect [x-y] match syntax");
    return text;
  }
  if (anchored) {
    long length = match_at(pattern, text, 0);
    return length < 0 ? text : cut(rule.replacement + text.substr(static_cast<std::size_t>(length)), kTextLimit);
  }
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    long length = match_at(pattern, text, i);
    if (length > 0) {
      result += rule.replacement;
      i += static_cast<std::size_t>(length);
    } else {
      result += text[i++];
    }
  }
  return cut(result, kTextLimit);
}

void add_expanded_rule(const std::string& pattern, const std::string& replacement) {
  std::string p, r;
  expand_variables(pattern, &p);
  expand_variables(replacement, &r);
  subst_add_rule(p.c_str(), r.c_str());
}

// Reads text up to the delimiter (ESC makes the next character literal).
// Result: false when the delimiter is missing.
bool read_delimited(const char*& p, char delimiter, std::string* out) {
  out->clear();
  for (; *p != '\0'; ++p) {
    if (*p == kEscape && p[1] != '\0') {
      ++p;
    } else if (*p == delimiter) {
      ++p;
      return true;
    }
    if (out->size() < kRuleTextLimit) *out += *p;
  }
  return false;
}

void parse_rules(const char* text) {
  for (const char* p = text; *p != '\0';) {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    char delimiter = *p++;
    std::string pattern, replacement;
    if (!read_delimited(p, delimiter, &pattern)) {
      zt_nerror(42, "path substitution: unterminated search string");
      return;
    }
    if (pattern.empty()) {
      zt_nerror(41, "path substitution: null search string");
      return;
    }
    if (!read_delimited(p, delimiter, &replacement)) {
      zt_nerror(43, "path substitution: unterminated replace string");
      return;
    }
    add_expanded_rule(pattern, replacement);
  }
}

struct DriveTable {
  std::string path[kOsDriveCount];
  OsDriveKind kind[kOsDriveCount];
};

DriveTable read_drives() {
  DriveTable drives;
  zt_debug("substitute: NT drive table:");
  for (int i = 0; i < kOsDriveCount; ++i) {
    char path[kOsDrivePathSize];
    drives.kind[i] = os_drive_info(i, path);
    if (drives.kind[i] == OS_DRIVE_FIXED) drives.path[i] = std::string(1, static_cast<char>('A' + i)) + ":/";
    else if (drives.kind[i] == OS_DRIVE_NETWORK && path[0] != '\0') drives.path[i] = normalised(path);
    if (!drives.path[i].empty()) zt_debug("%c:\t%s", 'A' + i, drives.path[i].c_str());
  }
  return drives;
}

std::string path_table_file() {
  auto exists_dir = [](const std::string& path) {
    std::FILE* f = std::fopen((path + "/ztpaths.txt").c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
  };
  if (const char* table = std::getenv("ZT_ORV_PATHTABLE")) {
    if (exists_dir(table)) return std::string(table) + "/ztpaths.txt";
    return table;
  }
  if (const char* dir = std::getenv("ZT_ORV_PATHDIR")) return std::string(dir) + "/ztpaths.txt";
  return {};
}

void read_path_line(const std::string& file, int number, const std::string& line, const DriveTable& drives) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return;
  std::size_t end = line.find_first_of(" \t", start);
  std::string windows = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t unix_start = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t\r\n", end);
  std::size_t bang = windows.find('!');
  if (bang != std::string::npos) {
    if (bang + 1 >= windows.size()) {
      zt_debug("%s %d: missing NT string after '!'", file.c_str(), number);
      return;
    }
    std::string location = normalised(windows.substr(0, bang));
    int drive = -1;
    for (int i = 0; i < kOsDriveCount && drive < 0; ++i)
      if (drives.kind[i] == OS_DRIVE_NETWORK && drives.path[i] == location) drive = i;
    if (drive < 0) {
      zt_debug("%s %d: no drive for \"%s\"", file.c_str(), number, location.c_str());
      return;
    }
    windows = std::string(1, static_cast<char>('A' + drive)) + ":/" + windows.substr(bang + 1);
  }
  if (windows.empty()) {
    zt_debug("%s %d: missing NT string", file.c_str(), number);
    return;
  }
  if (unix_start == std::string::npos) {
    zt_debug("%s %d: missing UNIX string", file.c_str(), number);
    return;
  }
  std::size_t unix_end = line.find_first_of(" \t\r\n", unix_start);
  std::string unix_path = line.substr(unix_start, unix_end == std::string::npos ? std::string::npos : unix_end - unix_start);
  subst_add_rule(normalised(unix_path).c_str(), normalised(windows).c_str());
}

// Reads one line (without its end) into text, keeping at most limit + 1
// characters of it. Result: false at the end of the file.
bool read_table_line(std::FILE* f, std::string& text, bool& holds_nul) {
  text.clear();
  holds_nul = false;
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(f)) {
    if (c == '\0') holds_nul = true;
    if (text.size() <= kTableLineLimit + 1) text.push_back(static_cast<char>(c));
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

void read_path_table(const DriveTable& drives) {
  std::string file = path_table_file();
  if (file.empty()) return;
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr) return;
  zt_info("reading path table \"%s\"", file.c_str());
  std::string text;
  bool holds_nul = false;
  // A line is read whole, so that neither an overlong line nor a NUL byte in
  // one lets its rest be read as a line of its own.
  for (int number = 1; read_table_line(f, text, holds_nul); ++number) {
    if (holds_nul) {
      zt_debug("%s %d: line holds a NUL character, skipped", file.c_str(), number);
      continue;
    }
    if (text.size() > kTableLineLimit) {
      zt_debug("%s %d: line longer than %d characters, skipped", file.c_str(), number,
               static_cast<int>(kTableLineLimit));
      continue;
    }
    read_path_line(file, number, text, drives);
  }
  std::fclose(f);
  zt_debug("finished reading \"%s\"", file.c_str());
}

bool readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f) std::fclose(f);
  return f != nullptr;
}

bool is_absolute(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         (name[2] == '/' || name[2] == '\\');
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string registry_expanded(const char* text, bool* ok) {
  char* expanded = zt_lib_registry_lookup(text ? text : "", 0);
  *ok = expanded != nullptr;
  std::string result = expanded ? expanded : (text ? text : "");
  zt_mem_int_release(__FILE__, __LINE__, expanded);
  return result;
}

// Substitutes a candidate into `out` and tries it.
bool try_candidate(char* out, const std::string& candidate) {
  zt_string_substitute(out, candidate.c_str(), kSearchPathSize);
  zt_debug("search: trying to open file \"%s\"", out);
  return readable(out);
}

void ensure_rules() {
  if (rules_ready.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(build_lock);
  if (!rules_ready.load() && !rules_building) subst_init();
}

void copy_cut(char* buffer, const std::string& text, std::size_t size) {
  std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}
}  // namespace

void subst_clear() {
  delete rules;
  rules = nullptr;
}

void subst_add_rule(const char* pattern, const char* replacement) {
  ModuleScope scope(MOD_LIB);
  if (rules == nullptr) rules = new std::vector<Rule>;
  zt_debug("substitute: add rule: %s -> %s", pattern, replacement);
  rules->push_back({pattern, replacement});
}

void subst_init() {
  ModuleScope scope(MOD_LIB);
  std::lock_guard<std::recursive_mutex> hold(build_lock);
  rules_building = true;
  subst_clear();
  DriveTable drives = read_drives();
  const char* text = std::getenv("ZT_ORV_SUBSTITUTE");
  if (text == nullptr) text = kDefaultRules;
  zt_debug("parsing $ZT_ORV_SUBSTITUTE = \"%s\"", text);
  parse_rules(text);
  zt_debug("finished parsing $ZT_ORV_SUBSTITUTE");
  read_path_table(drives);
  for (int i = 0; i < kOsDriveCount; ++i)
    if (drives.kind[i] == OS_DRIVE_NETWORK && !drives.path[i].empty())
      subst_add_rule(("^" + drives.path[i]).c_str(), (std::string(1, static_cast<char>('A' + i)) + ":/").c_str());
  rules_building = false;
  rules_ready.store(true, std::memory_order_release);
}

char* subst_apply(const char* name) {
  ModuleScope scope(MOD_LIB);
  zt_debug("substitute: apply to %s", name);
  std::string text;
  expand_variables(name, &text);
  bool changed = false;
  if (rules != nullptr) {
    for (const Rule& rule : *rules) {
      std::string next = apply_rule(rule, text);
      if (next == text) continue;
      zt_debug("substitute: %s -> %s", text.c_str(), next.c_str());
      text = std::move(next);
      changed = true;
    }
  }
  if (changed && (zt_get_subverbosity(lib_caller_module()) & MSGCAT_FILES))
    zt_info("substitute: %s -> %s", name, text.c_str());
  return zt_mem_int_strdup(__FILE__, __LINE__, text.c_str());
}

char* zt_string_substitute(char* buffer, const char* name, std::size_t size) {
  ModuleScope scope(MOD_LIB);
  if (size == 0) return buffer;
  ensure_rules();
  char* substituted = subst_apply(name ? name : "");
  std::string text = substituted;
  zt_mem_int_release(__FILE__, __LINE__, substituted);
  if (text.size() >= size) zt_nerror(38, "path substitution: path too long: %s", name ? name : "");
  copy_cut(buffer, text, size);
  if (char* expanded = zt_lib_registry_lookup(buffer, 1)) {
    copy_cut(buffer, expanded, size);
    zt_mem_int_release(__FILE__, __LINE__, expanded);
  }
  return buffer;
}

int lib_search_file(char* out, const char* name, const char* list1, const char* list2, const char* list3,
                    int name_only) {
  ModuleScope scope(MOD_LIB);
  if (name == nullptr) return 0;
  const char* lists[3] = {list1 ? list1 : "", list2 ? list2 : "", list3 ? list3 : ""};
  zt_debug("searching for file \"%s\" in \"%s%s%s%s%s\"", name, lists[0], lists[1][0] ? ";" : "", lists[1],
           lists[2][0] ? ";" : "", lists[2]);
  zt_string_substitute(out, name, kSearchPathSize);
  if (std::strpbrk(out, "/\\") != nullptr) {
    zt_debug("search: trying to open raw file \"%s\"", out);
    if (readable(out)) return 1;
  }
  bool ok = false;
  std::string file = registry_expanded(name, &ok);
  std::vector<std::string> entries;
  for (const char* list : lists) {
    std::string expanded = registry_expanded(list, &ok);
    for (std::size_t start = 0; start <= expanded.size();) {
      std::size_t end = expanded.find(';', start);
      if (end == std::string::npos) end = expanded.size();
      if (end > start) entries.push_back(expanded.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& entry : entries) {
    std::string candidate;
    if (name_only || is_absolute(file)) {
      candidate = file;
    } else if (entry[0] == '!') {
      continue;
    } else if (entry.size() + 1 + file.size() >= kSearchPathSize) {
      zt_nerror(9, "%s/%s: path too long", entry.c_str(), file.c_str());
      continue;
    } else {
      candidate = entry + "/" + file;
    }
    if (try_candidate(out, candidate)) return 1;
    for (const std::string& other : entries) {
      if (other[0] != '!') continue;
      std::string path = other.substr(1) + "/" + base_name(candidate);
      if (path.size() > kSearchPathSize - 1) {
        zt_nerror(10, "%s/%s: path too long", other.c_str() + 1, base_name(candidate).c_str());
        continue;
      }
      if (try_candidate(out, path)) return 1;
    }
    if (name_only) break;
  }
  return 0;
}
