#include "kit/scene_writer.h"

#include <string>

namespace {
// Result: true when everything so far was written.
bool list(std::FILE* out, const KitElement* element, const KitWriterOptions& options) {
  return !element || !options.list_element || options.list_element(out, *element, options.user) == 0;
}

// The element's name as it stands between quotes: quote and backslash
// escaped, control characters written as \n, \r, \t or \xHH, so that no
// name can end its string or its line.
std::string name_of(const KitElement& e) {
  std::string out;
  for (const char* c = e.name ? e.name : ""; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    switch (u) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", u);
          out += hex;
        } else {
          out += *c;
        }
    }
  }
  return out;
}
}  // namespace

int kit_write_scene(std::FILE* out, const KitElement& root, const KitElement* cameraInstance,
                    const KitElement* options, const KitWriterOptions& writerOptions) {
  if (!out) return 1;
  bool ok = std::fprintf(out, "# scene \"%s\" (element %u)\n# switches ", name_of(root).c_str(), root.tag) >= 0;
  for (bool on : writerOptions.switches) ok = ok && std::fputc(on ? '1' : '0', out) != EOF;
  ok = ok && std::fputc('\n', out) != EOF;
  ok = ok && list(out, &root, writerOptions) && list(out, cameraInstance, writerOptions) &&
       list(out, options, writerOptions);
  if (ok && cameraInstance && options)
    ok = std::fprintf(out, "render \"%s\" \"%s\" \"%s\"\n", name_of(root).c_str(),
                      name_of(*cameraInstance).c_str(), name_of(*options).c_str()) >= 0;
  ok = ok && std::fflush(out) == 0 && !std::ferror(out);
  return ok ? 0 : 1;
}
