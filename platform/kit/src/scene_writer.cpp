#include "kit/scene_writer.h"

namespace {
// Result: true when everything so far was written.
bool list(std::FILE* out, const KitElement* element, const KitWriterOptions& options) {
  return !element || !options.list_element || options.list_element(out, *element, options.user) == 0;
}

const char* name_of(const KitElement& e) { return e.name ? e.name : ""; }
}  // namespace

int kit_write_scene(std::FILE* out, const KitElement& root, const KitElement* cameraInstance,
                    const KitElement* options, const KitWriterOptions& writerOptions) {
  if (!out) return 1;
  bool ok = std::fprintf(out, "# scene \"%s\" (element %u)\n# switches ", name_of(root), root.tag) >= 0;
  for (bool on : writerOptions.switches) ok = ok && std::fputc(on ? '1' : '0', out) != EOF;
  ok = ok && std::fputc('\n', out) != EOF;
  ok = ok && list(out, &root, writerOptions) && list(out, cameraInstance, writerOptions) &&
       list(out, options, writerOptions);
  if (ok && cameraInstance && options)
    ok = std::fprintf(out, "render \"%s\" \"%s\" \"%s\"\n", name_of(root), name_of(*cameraInstance),
                      name_of(*options)) >= 0;
  ok = ok && std::fflush(out) == 0 && !std::ferror(out);
  return ok ? 0 : 1;
}
