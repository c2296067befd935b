// What the scene layer calls of the tessellator, in one table: zt_scene
// cannot link zt_gap, so the gap module fills these entries when it is
// installed (gapzt_install_lib_hooks). An empty entry gives its call's
// failure result. The tessellator's headers serve for their records only.
#pragma once

#include "gap/gapcu.h"
#include "gap/gapzt.h"

struct SceneGapHooks {
  // Instances and object contexts.
  void (*gapzt_begin_instance)(Tag instance, int object_space, Tag camera_instance, Tag options, Tag face_list,
                               int render_kinds);
  void (*gapzt_end_instance)(Tag instance);
  int (*gapzt_access_face_list)(ObjectApproxContext* context);
  void (*gapzt_release_face_list)(ObjectApproxContext* context);
  int (*gapzt_access_spacecurve_list)(ObjectApproxContext* context);
  void (*gapzt_release_spacecurve_list)(ObjectApproxContext* context);
  void (*gapzt_alloc_object_arrays)(ObjectApproxContext* context);
  void (*gapzt_free_object_arrays)(ObjectApproxContext* context);
  void (*gapzt_setup_view)(Tag instance, ApproxView* view);
  // Containers.
  void (*geozt_vararray_init)(VarArray* array, std::uint32_t elsize);
  void (*geozt_vararray_reserve)(VarArray* array, std::uint32_t n);
  void (*geozt_vararray_shrink)(VarArray* array);
  void (*geozt_vararray_free)(VarArray* array);
  // Boxes.
  Tag (*gapzt_merge_boxes)(const VarArray* tags);
  void (*gapzt_delete_boxes)(const VarArray* tags);
  int (*gapzt_tag_bounding_box)(Tag tag, Tag instance, const SceneOptions* options, const float* matrix,
                                ObjectBox* out);
  // Conversion into Bezier form.
  int (*gapcu_convert_curves)(std::uint32_t count, const SceneCurve* curves, const SceneBasisList* bases,
                              const double* scalars, BezierForm*** forms, TessStatistics* stats);
  int (*gapcu_convert_surfaces)(std::uint32_t count, const SceneSurface* surfaces, const double* scalars,
                                const SceneBasisList* bases, BezierForm*** forms, TessStatistics* stats);
  void (*gapcu_free_bezier_forms)(std::uint32_t count, BezierForm*** forms);
  void (*gapcu_make_surface_standalone)(ObjectApproxContext* context, std::uint32_t index);
  void (*gapcu_init_surface_eval)(SurfaceEvalRecord* record, const SceneSurface* surface, const double* scalars,
                                  const BezierForm* form);
  void (*gapcu_init_curve_eval)(CurveEvalRecord* record, std::int32_t index, const SceneCurve* curve,
                                const double* scalars, const SceneBasis* basis, const ApproxPoint* specials,
                                const BezierForm* form, void* user);
  // Curve approximation and space-curve output.
  void (*gapcu_approximate_object_curves)(double x, ObjectApproxContext* context, TessStatistics* stats,
                                          const UvPatchList* piece, std::uint32_t job_count);
  void (*gapcu_approximate_spacecurve)(std::uint32_t index, double x, ObjectApproxContext* context,
                                       TessStatistics* stats);
  void (*gapzt_spacecurve_linebox)(Tag* out, int* counter, const SceneObject* object, CurveApprox* const* polylines,
                                   std::uint32_t count, const SceneSpaceCurve* spacecurves);
  // Evaluation.
  void (*zt_geoev_find_seg)(double t, const double* breakpoints, std::uint32_t count, std::uint32_t* segment,
                            double* local, double* scale);
  double (*geoev_bernstein_patch)(double s, double t, const double* values, std::uint16_t degree_u,
                                  std::uint16_t degree_v, std::uint32_t row_stride);
  void (*geoev_eval_curve2d)(double t, double out[2], const double* const* coords, int rational,
                             std::uint16_t degree, const double* breakpoints, std::uint32_t count,
                             std::uint32_t* segment);
  void (*geoev_eval_curve3d)(double t, double out[3], const double* const* coords, int rational,
                             std::uint16_t degree, const double* breakpoints, std::uint32_t count,
                             std::uint32_t* segment);
  void (*geoev_eval_surface)(const double uv[2], double out[3], const double* const* coords, int rational,
                             const std::uint16_t degrees[2], const double* const breakpoints[2],
                             const std::uint32_t counts[2], std::uint32_t segment[2]);
  void (*geoev_eval_surface_derivs)(const double uv[2], double* point, double* Su, double* Suu, double* Sv,
                                    double* Svv, double* Suv, const double* const* coords, int rational,
                                    const std::uint16_t degrees[2], const double* const breakpoints[2],
                                    const std::uint32_t counts[2], std::uint32_t segment[2]);
  void (*geoev_surface_normal)(const double uv[2], double normal[3], const double* const* coords, int rational,
                               const std::uint16_t degrees[2], const double* const breakpoints[2],
                               const std::uint32_t counts[2], std::uint32_t segment[2]);
  void (*geoev_eval_curve2d_derivs)(double t, double d1[2], double* d2, const double* const* coords, int rational,
                                    std::uint16_t degree, const double* breakpoints, std::uint32_t count,
                                    std::uint32_t* segment);
  // Preprocessing: the box-list job of a leaf (state item, private camera
  // instance, private options, leaf; 0 when no job was made) and the split of
  // a polygon or face object into two new objects (both 0: no split).
  Tag (*gapzt_create_leaf_split_job)(Tag state, Tag camera_instance, Tag options, Tag leaf);
  void (*SplitObjectForJobs)(const SceneObject* parent, Tag parent_tag, Tag* half1, Tag* half2);
  // Immediate tessellation of one leaf on the calling thread (object-space
  // flag, camera instance, options). Result: its nbox tag, 0 for nothing.
  Tag (*gapzt_tessellate_object)(Tag instance, int object_space, Tag camera_instance, Tag options);
  // Approximation of one face, or of a polygon object, into `results` (Tag
  // elements); the patch list may be null.
  void (*gapfa_approximate_face_index)(ObjectApproxContext* context, VarArray* patches, std::uint32_t face,
                                       TessStatistics* stats, VarArray* results);
  void (*gappo_approximate_polygon_object)(Tag instance, const SceneObject* object, ApproxView* view,
                                           const void* region, std::uint32_t job_count, TessStatistics* stats,
                                           VarArray* results);
  // Edge merging between the faces of `count` contexts. A connection is the
  // 56-byte record of a merge group's input connections; detection appends
  // the detected ones (that record first) to `connections`. Result: 0 on failure.
  int (*gapad_detect_adjacency)(double distance, std::uint32_t count, ObjectApproxContext* contexts,
                                VarArray* connections);
  int (*gapad_mark_connection)(std::uint32_t count, ObjectApproxContext* contexts,
                               const SceneGroupConnection* connection);
  int (*gapad_merge_connection)(std::uint32_t count, ObjectApproxContext* contexts, SceneGroupConnection* connection,
                                const double* start, const double* end);
};

/// The process-wide table; all entries null until the gap module fills them.
SceneGapHooks& scene_gap_hooks();
