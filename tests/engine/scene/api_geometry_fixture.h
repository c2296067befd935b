// Test support of the geometry calls: lists to hand over and the contents
// of the elements an object group leaves behind.
#pragma once

#include <cstring>
#include <vector>

#include "engine/scene/api_fixture.h"
#include "scene/apigeom.h"
#include "scene/scncall1.h"

class ApiGeometryFixture : public ApiFixture {
 protected:
  /// A type-2 list of `values` (taken over by the call it is given to).
  static ztDlist* doubles(std::initializer_list<double> values) {
    ztDlist* list = zt_api_dlist_create(2);
    for (double v : values) zt_api_dlist_add(list, &v);
    return list;
  }

  /// The entries of array element `tag` (none for tag 0).
  template <typename T>
  static std::vector<T> items(Tag tag) {
    if (!tag) return {};
    const auto* data = static_cast<const T*>(zt_db_access(tag));
    std::vector<T> out(data, data + zt_db_size(tag) / sizeof(T));
    zt_db_unpin(tag);
    return out;
  }

  /// A copy of object `tag`'s record.
  static SceneObject object_of(Tag tag) {
    SceneObject object;
    std::memcpy(&object, zt_db_access(tag), sizeof object);
    zt_db_unpin(tag);
    return object;
  }

  /// Ends the open group and the object. Result: the object's record, which
  /// passes the element check when `checked`.
  static SceneObject end_object(bool checked = true) {
    zt_api_object_group_end();
    const Tag tag = zt_api_object_end();
    if (checked) {
      EXPECT_EQ(zt_scene_check(tag), 1);
    }
    return object_of(tag);
  }
};
