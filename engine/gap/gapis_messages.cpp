// The texts naming a face whose approximation failed are formed here only.
#include "gap/gapis.h"
#include "runtime/msg.h"
#include "scene/scnhooks.h"

namespace {
// Tag 0 means no object; a null name makes the callers drop the object part of the text.
const char* object_name(Tag object) { return object != 0 ? scene_tag_name(object) : nullptr; }
}  // namespace

// Numbers without a case here are ignored silently.
void gapis_face_warning(int number, Tag object, int face) {
  const char* format;
  switch (number) {
    case 21:
    case 24: format = "surface approximation of face # %i %s%s failed"; break;
    case 25: format = "unknown curve type for face # %i %s%s"; break;
    case 82:
    case 83: format = "triangulation of face # %i %s%s failed"; break;
    default: return;
  }
  const char* name = object_name(object);
  // The two strings join up: face 3 of object wing reads "face # 3 from object wing". Without a
  // name both are empty, so no null reaches %s.
  zt_nwarning(number, format, face, name != nullptr ? "from object " : "", name != nullptr ? name : "");
}

void gapis_face_error(int number, Tag object, int face) {
  // Three numbers share one text; others report nothing.
  if (number != 11 && number != 44 && number != 133) return;
  const char* name = object_name(object);
  zt_nerror(number, "type of first surface in face # %i %s%s is non-geometric, triangulation failed", face,
            name != nullptr ? "from object " : "", name != nullptr ? name : "");
}
