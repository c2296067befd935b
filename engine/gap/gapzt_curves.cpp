// Curve preparation of face and space-curve objects (pin, convert,
// approximate) and the line box that is a space-curve object's result.
#include <cstring>

#include "gap/gapcu.h"
#include "gap/gapzt.h"
#include "runtime/msg.h"
#include "scene/dbutil.h"
#include "scene/scnbox.h"
#include "scene/scncall1.h"

namespace {

constexpr const char* kWrongKind = "object whose curves are to be approximated must be a face or a spacecurve";

// A missing polyline array counts as zero points for each of its curves, so the box code needs no
// null check of its own.
std::uint32_t polyline_points(const CurveApprox* polylines, std::int32_t k) {
  return polylines != nullptr ? polylines[k].points.num : 0;
}

}  // namespace

// Pins the lists, converts, sets up the view and approximates, in that order. Returns 1 on success
// and 0 on failure. Nothing is released here in either case, so pins and converted forms stay with
// the context.
int gapzt_prepare_face_object_curves(ObjectApproxContext* c, TessStatistics* stats, const UvPatchList* piece,
                                     std::uint32_t job_count) {
  // Clears leftovers so that a later release does not take them for pins. Pins from an earlier
  // access must already have been given back.
  gapzt_clear_item_pointers(c);
  if (c->object->kind != OBJECT_FACES) {
    zt_nerror(60, "%s", kWrongKind);
  } else if (!gapzt_access_face_list(c)) {
    zt_nerror(71, "retrieval of data base items for surface conversion and curve conversion and  approximation "
                  "failed");
  } else {
    gapzt_mark_displaced_faces(c);
    // A failed conversion leaves directly, without the general message at the end that follows a
    // wrong kind or a failed access.
    if (!gapcu_convert_face_object(c, stats)) return 0;
    gapzt_setup_view(c->instance_tag, &c->view);
    gapcu_standalone_surfaces(c);
    gapcu_approximate_object_curves(0, c, stats, piece, job_count);
    return 1;
  }
  zt_nerror(7, "retrieval of data base items for surface conversion and curve conversion and approximation failed");
  return 0;
}

// Runs the same steps for space curves, but each failure returns at once. The access fails if the
// context has no instance tag.
int gapzt_prepare_spacecurve_object_curves(ObjectApproxContext* c, TessStatistics* stats) {
  gapzt_clear_item_pointers(c);
  if (c->object->kind != OBJECT_SPACECURVES) {
    zt_nerror(60, "%s", kWrongKind);
    return 0;
  }
  if (!gapzt_access_spacecurve_list(c)) {
    zt_nerror(59, "retrieval of data base items for curve  conversion and approximation for spacecurves failed");
    return 0;
  }
  if (!gapcu_convert_spacecurve_object(c, stats)) return 0;
  gapzt_setup_view(c->instance_tag, &c->view);
  gapcu_approximate_spacecurve_object(0, c, stats);
  return 1;
}

void gapzt_spacecurve_linebox(Tag* out, int* counter, const SceneObject* object, CurveApprox* const* polylines,
                              std::uint32_t count, const SceneSpaceCurve* spacecurves) {
  // The first pass only counts, because the box is created at its final size. The second must
  // visit the same curves and points to fill it exactly.
  std::uint32_t points = 0, curves = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::int32_t k = 0; k < spacecurves[i].curves; ++k) points += polyline_points(polylines[i], k);
    curves += static_cast<std::uint32_t>(spacecurves[i].curves);
  }
  *out = 0;
  auto* box = static_cast<SceneLineBox*>(zt_scene_create(out, SCENE_LINEBOX, points, points + curves, count));
  box->label = object->label;
  box->zero_after_label = 0;
  box->userdata = object->userdata;
  box->count_a = static_cast<std::int32_t>(points);
  box->curves = static_cast<std::int32_t>(curves);
  box->line_offset = static_cast<std::int32_t>(12 * points);
  box->spacecurves = static_cast<std::int32_t>(count);
  // Offsets count bytes from the end of the header. With 5 points and 2 curves the lines start at
  // 60 and the table at 60 + 4 * 7 = 88.
  box->table_offset = static_cast<std::int32_t>(12 * points + 4 * (points + curves));
  auto* body = reinterpret_cast<char*>(box + 1);
  auto* xyz = reinterpret_cast<float*>(body);
  auto* lines = reinterpret_cast<std::int32_t*>(body + box->line_offset);
  auto* table = reinterpret_cast<std::int32_t*>(body + box->table_offset);
  // Both run on across space curves, so point numbers and line words refer to the whole box: after
  // the example above, the next space curve starts at point 5 and word 7.
  std::int32_t number = 0, word = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const CurveApprox* entries = polylines[i];
    table[3 * i] = spacecurves[i].curves;
    table[3 * i + 2] = word;
    std::int32_t in_curve = 0;
    for (std::int32_t k = 0; k < spacecurves[i].curves; ++k) {
      const std::uint32_t n = polyline_points(entries, k);
      // Written even for a curve without points, which keeps the number of words at points +
      // curves.
      lines[word++] = static_cast<std::int32_t>(n);
      for (std::uint32_t p = 0; p < n; ++p) {
        const ApproxPoint* point = geozt_vararray_at<ApproxPoint>(&entries[k].points, p);
        *xyz++ = static_cast<float>(point->x);
        *xyz++ = static_cast<float>(point->y);
        *xyz++ = static_cast<float>(point->z);
        lines[word++] = number++;
      }
      in_curve += static_cast<std::int32_t>(n);
    }
    table[3 * i + 1] = in_curve;
  }
  // The box is counted once it is filled, then unpinned; the caller is left with its tag in out.
  ++*counter;
  zt_db_unpin(*out);
}
