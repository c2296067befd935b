/*
 * Turns a table of NURBS surfaces into one engine object. A first pass declares the bases and
 * picks texture surfaces, a second adds the vectors and vertices and leaves one record per plain
 * surface or sheet face, and a third reads those records to define materials, trimming curves and
 * surfaces. The passes are tied together by vector numbers: the third computes where corners and
 * edge points lie instead of looking them up, so it must count in the order in which the second
 * added them. An abort ends the loops early, but the object is still closed.
 */
#include "kvztkvsurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvsurface.h"
#include "kvtexturechannel.h"
#include "kvztcommon.h"
#include "kvztkvaccess.h"
#include "os/format.h"
#include "runtime/matrix.h"
#include "runtime/par.h"
#include "scene/zt_api.h"

namespace {
// Highest channel number the 100-entry map-channel table can hold
// (indexed by number + 1).
constexpr int kLastChannel = kGaplibMapChannels - 2;

// Trimming curves of two edges meet when their ends differ by less than
// this in u and in v.
constexpr float kChainTolerance = 1e-7f;

// One engine surface: a plain surface or one face of a sheet.
struct SurfaceFaceRecord {
  KvSurface* surface = nullptr;
  int face = -1;  ///< -1 for a surface that is not a sheet
  // Number of the first control point among the object's vectors; boundary corners and edge
  // points, if there are some, follow the control points directly.
  int first_vector = 0;
  // Bounds of the control points alone. Corners and edge points are parameter values, not
  // positions, and would distort it.
  Box3 box;
  std::vector<KvSurface*> textures;  ///< per channel; null: parameter texture
  // The faces of one sheet hold the same numbers, because texture vectors are added once per
  // entry.
  std::vector<int> texture_first;    ///< per channel: first texture vector
};

// One curve a surface references as a trimming or hole segment.
struct TrimSegmentRecord {
  char name[kGaplibNameSize] = {};
  int type = 0;  ///< 0 trim, 1 hole
  double range[2] = {0.0, 0.0};
  // Marks where a loop begins in the flat segment list; EmitTrimCurveSegments splits the list by
  // it.
  int first_of_loop = 0;
  // Set by chain_loop when the segment must run backwards; the curve with the "R_" prefix is then
  // referenced instead.
  int reversed = 0;
  float start[2] = {0.0f, 0.0f};
  float end[2] = {0.0f, 0.0f};
};

// Everything one object's definition shares.
struct SurfaceObject {
  // Table and matrix are held by reference, so both must outlive the object, which
  // SurfaceListToZtObject keeps on its stack.
  SurfaceObject(const Tab<SurfaceEntry>& t, const TessApprox* s, const Matrix3& m, const Mtl* mtl, const View* v)
      : table(t), settings(s), matrix(m), material(mtl), view(v) {}
  const Tab<SurfaceEntry>& table;
  const TessApprox* settings;
  const Matrix3& matrix;
  const Mtl* material;
  const View* view;
  // At 0 no default boundary curves and no corner vectors are made; both passes test it, so it
  // must not change between them.
  double merge = 0.0;
  Tab<int> channels;
  // Indexed by table position, so a null entry keeps its place with an empty list. The pointers
  // are not owned through this table.
  std::vector<std::vector<KvSurface*>> textures;  ///< per entry and channel
  std::vector<KvSurface*> defaults;               ///< default texture surfaces made
  std::vector<SurfaceFaceRecord> records;
  std::vector<int> declared_degrees;
  Box3 box;
};

KvSurface* entry_surface(const SurfaceObject& object, int e) { return object.table[e].surface; }

std::intptr_t address_of(const void* p) { return reinterpret_cast<std::intptr_t>(p); }

// ---- data access -----------------------------------------------------------

void surface_data(KvSurface& surface, int face, KvZtNurbsData& data) {
  // Face -1 stands for a plain surface, which is read directly; faces of a sheet come through the
  // accessor.
  if (face >= 0) {
    KvZtAccessor().FaceData(surface, face, data);
    return;
  }
  int knots_u = 0, knots_v = 0;
  surface.NurbsSurfaceData(data.degree_u, data.degree_v, data.rational, data.count_u, data.count_v, data.points,
                           knots_u, knots_v, data.knots_u, data.knots_v);
}

bool is_sheet(KvSurface& surface) { return KvZtAccessor().IsSheet(surface) != 0; }

int face_count(KvSurface& surface) { return is_sheet(surface) ? KvZtAccessor().NumberOfFaces(surface) : 1; }

bool face_has_outer_loop(KvSurface& surface, int face) {
  KvZtAccess& access = KvZtAccessor();
  for (int l = 0; l < access.NumberOfLoops(surface, face); ++l)
    if (access.LoopKind(surface, face, l) == kOuterLoop) return true;
  return false;
}

// Loops of a face by kind: outer loops in loop order, then holes; loops the
// kernel could not classify are left out.
std::vector<int> loops_in_order(KvSurface& surface, int face) {
  // Loops of kinds hole, outer, failed, outer give the order 1, 3, 0. The vector pass and the
  // curve pass both walk this list, which keeps their numbering in step.
  KvZtAccess& access = KvZtAccessor();
  std::vector<int> loops;
  for (int kind : {kOuterLoop, kHoleLoop})
    for (int l = 0; l < access.NumberOfLoops(surface, face); ++l)
      if (access.LoopKind(surface, face, l) == kind) loops.push_back(l);
  return loops;
}

// ---- bases -------------------------------------------------------------------

void bspline_name(char* out, int degree) { FormatGaplibName(out, "bspline_%d", degree); }

void DeclareBsplineBasis(SurfaceObject& object, int degree) {
  // Surfaces, edges and textures often share a degree; its basis name is declared only once per
  // object.
  if (std::find(object.declared_degrees.begin(), object.declared_degrees.end(), degree) !=
      object.declared_degrees.end())
    return;
  char name[kGaplibNameSize];
  bspline_name(name, degree);
  zt_api_basis_add(GaplibStrdup(name), 1, ztBASIS_BSPLINE, degree, 0, nullptr);
  object.declared_degrees.push_back(degree);
}

// ---- texture channels --------------------------------------------------------

bool is_mapper_channel(KvSurface& surface, int channel) {
  KvTextureChannel* texture = surface.GetTextureChannel(channel);
  // A mapper counts only while the channel has no texture coordinates of its own.
  return texture && texture->GetMapper() && !texture->TextureCoordinates();
}

// The texture surface serving `channel` of `surface`: its own, else a
// default one made for it; null for a mapper channel or when none is made
// (the surface's parameters are then its texture).
KvSurface* choose_texture_surface(SurfaceObject& object, KvSurface& surface, int channel) {
  if (is_mapper_channel(surface, channel)) return nullptr;
  if (KvSurface* own = surface.TextureSurface(channel)) return own;
  KvSurface* made = KvZtAccessor().DefaultTextureSurface(surface, channel);
  // The caller owns what the accessor makes, so it is noted here and deleted once the object is
  // finished.
  if (made) object.defaults.push_back(made);
  return made;
}

// The degrees are read from the face and edge data themselves, since they may differ from one face
// or edge to the next.
void declare_face_bases(SurfaceObject& object, KvSurface& surface, int face) {
  KvZtNurbsData data;
  surface_data(surface, face, data);
  DeclareBsplineBasis(object, data.degree_u);
  DeclareBsplineBasis(object, data.degree_v);
  KvZtAccess& access = KvZtAccessor();
  for (int l = 0; l < access.NumberOfLoops(surface, face); ++l)
    for (int e = 0; e < access.NumberOfEdges(surface, face, l); ++e) {
      KvZtNurbsData edge;
      access.EdgeData(surface, face, l, e, edge);
      DeclareBsplineBasis(object, edge.degree_u);
    }
}

// Counts the records, declares every degree's basis and chooses every
// entry's texture surface per channel.
int DeclareSurfaceBases(SurfaceObject& object) {
  int records = 0;
  object.textures.assign(static_cast<std::size_t>(object.table.count()), {});
  for (int e = 0; e < object.table.count(); ++e) {
    KvSurface* surface = entry_surface(object, e);
    // A null entry is skipped but keeps its empty texture list, so that `textures[e]` still
    // matches the table.
    if (!surface) continue;
    if (is_sheet(*surface)) {
      const int faces = KvZtAccessor().NumberOfFaces(*surface);
      records += faces;
      for (int f = 0; f < faces; ++f) declare_face_bases(object, *surface, f);
    } else {
      ++records;
      DeclareBsplineBasis(object, surface->DegreeInU());
      DeclareBsplineBasis(object, surface->DegreeInV());
    }
    for (int c = 0; c < object.channels.count(); ++c) {
      // Chosen once and stored: the later passes must see the same surface, and asking again could
      // make a second default one.
      KvSurface* texture = choose_texture_surface(object, *surface, object.channels[c]);
      object.textures[e].push_back(texture);
      if (!texture) continue;
      DeclareBsplineBasis(object, texture->DegreeInU());
      DeclareBsplineBasis(object, texture->DegreeInV());
    }
  }
  return records;
}

void add_vector(double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  zt_api_geovector_xyz_add(xyz);
}

// The texture vectors of one channel: the parameter rectangle's corners for
// a parameter texture, else the texture surface's control points mapped by
// the channel's rotation, scales and offsets. Result: vectors added.
int add_texture_vectors(KvSurface& surface, KvSurface* texture, int channel) {
  if (!texture) {
    double umin = 0, umax = 1, vmin = 0, vmax = 1;
    surface.ParameterRange(umin, umax, vmin, vmax);
    // The corners go in with v running fastest, the same layout as a 2 by 2 control net;
    // attach_texture_surfaces relies on this order.
    add_vector(umin, vmin, 0);
    add_vector(umin, vmax, 0);
    add_vector(umax, vmin, 0);
    add_vector(umax, vmax, 0);
    return 4;
  }
  float u_scale, v_scale, u_offset, v_offset, angle;
  // The mapping comes from the surface that carries the channel, not from the texture surface
  // whose points it moves.
  surface.TextureMapping(u_scale, v_scale, u_offset, v_offset, angle, channel);
  float rotation[16];
  // The factor is pi / 180: the angle is in degrees and is applied with its sign turned.
  zt_matrix_rotate(rotation, 0.0f, 0.0f, -angle * 0.017453292f);
  KvZtNurbsData data;
  surface_data(*texture, -1, data);
  for (int i = 0; i < data.points.count(); ++i) {
    double x, y, z;
    data.points[i].Point(x, y, z);
    const double xr = x * rotation[0] + y * rotation[4] + z * rotation[8];
    const double yr = x * rotation[1] + y * rotation[5] + z * rotation[9];
    const double zr = x * rotation[2] + y * rotation[6] + z * rotation[10];
    // Scale comes after the rotation and the offset is subtracted last. With angle 0, scale 2 and
    // offset 0.25, an x of 0.5 becomes 2 * 0.5 - 0.25 = 0.75.
    add_vector(xr * u_scale - u_offset, yr * v_scale - v_offset, zr);
  }
  return data.points.count();
}

// ---- vectors -----------------------------------------------------------------

int AddControlPointVectors(const KvZtNurbsData& data, Box3& box) {
  for (int i = 0; i < data.points.count(); ++i) {
    double x, y, z;
    data.points[i].Point(x, y, z);
    add_vector(x, y, z);
    box += Point3(x, y, z);
  }
  return data.points.count();
}

// Walks around the parameter rectangle, so that joining the corners in number order gives its
// boundary. This differs from the corner order of a parameter texture.
int add_corner_vectors(double umin, double umax, double vmin, double vmax) {
  add_vector(umin, vmin, 0);
  add_vector(umax, vmin, 0);
  add_vector(umax, vmax, 0);
  add_vector(umin, vmax, 0);
  return 4;
}

// The parameter-space control points of the face's edges, outer loops first.
int AddTrimCurveVectors(KvSurface& surface, int face) {
  KvZtAccess& access = KvZtAccessor();
  int added = 0;
  for (int l : loops_in_order(surface, face))
    for (int e = 0; e < access.NumberOfEdges(surface, face, l); ++e) {
      KvZtNurbsData edge;
      access.EdgeData(surface, face, l, e, edge);
      for (int j = 0; j < edge.points.count(); ++j) {
        double u, v, z;
        edge.points[j].Point(u, v, z);
        // The point lies in parameter space, so only u and v are kept.
        add_vector(u, v, 0);
      }
      added += edge.points.count();
    }
  return added;
}

// Collects what the definition pass needs later; the box is still empty and is filled while the
// control points are added.
SurfaceFaceRecord make_record(SurfaceObject& object, int e, int face, int first_vector,
                              const std::vector<int>& texture_first) {
  SurfaceFaceRecord record;
  record.surface = entry_surface(object, e);
  record.face = face;
  record.first_vector = first_vector;
  record.textures = object.textures[e];
  record.texture_first = texture_first;
  return record;
}

// The geometry vectors of one face of a sheet. Result: vectors added.
int add_face_vectors(SurfaceObject& object, int e, int face, int first, const std::vector<int>& texture_first) {
  KvSurface& surface = *entry_surface(object, e);
  SurfaceFaceRecord record = make_record(object, e, face, first, texture_first);
  KvZtNurbsData data;
  surface_data(surface, face, data);
  // The control points must come first: `first_vector` names the first of them and the curve pass
  // counts on from their end.
  int added = AddControlPointVectors(data, record.box);
  // A face without an outer loop gets its rectangle as a boundary when surfaces are merged. The
  // corners come from the ends of the face's own knots.
  if (object.merge > 0.0 && !face_has_outer_loop(surface, face) && data.knots_u.count() && data.knots_v.count())
    added += add_corner_vectors(data.knots_u[0], data.knots_u[data.knots_u.count() - 1], data.knots_v[0],
                                data.knots_v[data.knots_v.count() - 1]);
  added += AddTrimCurveVectors(surface, face);
  object.records.push_back(std::move(record));
  return added;
}

int add_plain_vectors(SurfaceObject& object, int e, int first, const std::vector<int>& texture_first) {
  KvSurface& surface = *entry_surface(object, e);
  SurfaceFaceRecord record = make_record(object, e, -1, first, texture_first);
  KvZtNurbsData data;
  surface_data(surface, -1, data);
  int added = AddControlPointVectors(data, record.box);
  // A plain surface has no loops of its own, so merging alone decides whether it needs a boundary.
  if (object.merge > 0.0) {
    double umin = 0, umax = 1, vmin = 0, vmax = 1;
    surface.ParameterRange(umin, umax, vmin, vmax);
    added += add_corner_vectors(umin, umax, vmin, vmax);
  }
  object.records.push_back(std::move(record));
  return added;
}

void AddSurfaceVectors(SurfaceObject& object) {
  int vectors = 0;
  // The abort is looked at between entries only, so an entry that was begun also gets its
  // vertices.
  for (int e = 0; e < object.table.count() && !zt_par_aborted(); ++e) {
    KvSurface* surface = entry_surface(object, e);
    if (!surface) continue;
    const int entry_first = vectors;
    std::vector<int> texture_first;
    for (int c = 0; c < object.channels.count(); ++c) {
      // Noted before the channel's vectors are added, so it is the number of the first one.
      texture_first.push_back(vectors);
      vectors += add_texture_vectors(*surface, object.textures[e][c], object.channels[c]);
    }
    if (is_sheet(*surface)) {
      // `vectors` is passed by value and raised afterwards, so each face starts where the one
      // before it ended.
      for (int f = 0; f < face_count(*surface); ++f) vectors += add_face_vectors(object, e, f, vectors, texture_first);
    } else {
      vectors += add_plain_vectors(object, e, vectors, texture_first);
    }
    // One vertex per vector, in the same order, makes vertex and vector numbers equal. That is why
    // the definitions can use vector numbers as vertex references.
    for (int v = entry_first; v < vectors; ++v) zt_api_vertex_add(v);
  }
}

// ---- trimming curves -----------------------------------------------------------

void AddDefaultTrimCurve(const char* name, int first_corner, std::vector<TrimSegmentRecord>& records) {
  zt_api_curve_begin(GaplibStrdup(name), GaplibStrdup("bezier_1"), 0);
  // The first corner is repeated to close the boundary: five points, one for each of the
  // parameters 0 to 4 given below.
  for (int k : {0, 1, 2, 3, 0}) zt_api_vertex_ref_add(first_corner + k, 1.0);
  zt_api_curve_end(GaplibDoubles({0, 1, 2, 3, 4}));
  TrimSegmentRecord record;
  std::snprintf(record.name, sizeof record.name, "%s", name);
  // The range runs from 0 to 4, one unit per side of the rectangle.
  record.range[1] = 4.0;
  record.first_of_loop = 1;
  records.push_back(record);
}

// One edge's curve and its reverse (knots k_last + k_first - k_j, points
// from the last down to the first), over vertices from `first`.
void define_edge_curves(const char* name, const KvZtNurbsData& edge, int first) {
  char basis[kGaplibNameSize], reversed[kGaplibNameSize];
  bspline_name(basis, edge.degree_u);
  const int n = edge.points.count();
  const Tab<double>& k = edge.knots_u;
  const int m = k.count();
  zt_api_curve_begin(GaplibStrdup(name), GaplibStrdup(basis), 1);
  for (int j = 0; j < n; ++j) zt_api_vertex_ref_add(first + j, edge.points[j].Weight());
  zt_api_curve_end(GaplibDoubles(k.data(), m));
  FormatGaplibName(reversed, "R_%s", name);
  zt_api_curve_begin(GaplibStrdup(reversed), GaplibStrdup(basis), 1);
  for (int j = n - 1; j >= 0; --j) zt_api_vertex_ref_add(first + j, edge.points[j].Weight());
  std::vector<double> back(static_cast<std::size_t>(m));
  // Mirrors the knots within their own range: 0, 0, 0.3, 1, 1 becomes 0, 0, 0.7, 1, 1. The first
  // and last values stay, so one stored range fits both directions.
  for (int j = 0; j < m; ++j) back[j] = k[m - 1] + k[0] - k[m - 1 - j];
  zt_api_curve_end(GaplibDoubles(back.data(), m));
}

TrimSegmentRecord edge_record(const char* name, int kind, const KvZtNurbsData& edge, int first_of_loop) {
  TrimSegmentRecord record;
  std::snprintf(record.name, sizeof record.name, "%s", name);
  record.type = kind == kHoleLoop ? 1 : 0;
  const Tab<double>& k = edge.knots_u;
  if (k.count()) {
    record.range[0] = k[0];
    record.range[1] = k[k.count() - 1];
  }
  record.first_of_loop = first_of_loop;
  // The first and last control points serve as the ends that chain_loop compares; they are the
  // curve's true ends when its knots are clamped.
  if (edge.points.count()) {
    double x, y, z;
    edge.points[0].Point(x, y, z);
    record.start[0] = static_cast<float>(x);
    record.start[1] = static_cast<float>(y);
    edge.points[edge.points.count() - 1].Point(x, y, z);
    record.end[0] = static_cast<float>(x);
    record.end[1] = static_cast<float>(y);
  }
  return record;
}

void AddLoopTrimCurves(KvSurface& surface, int face, int loop, int& running, std::vector<TrimSegmentRecord>& records) {
  KvZtAccess& access = KvZtAccessor();
  const int kind = access.LoopKind(surface, face, loop);
  for (int e = 0; e < access.NumberOfEdges(surface, face, loop) && !zt_par_aborted(); ++e) {
    char name[kGaplibNameSize];
    // Surface address, face, loop and edge together keep the names of different edges apart within
    // the object.
    FormatGaplibName(name, kind == kHoleLoop ? "HoleCurve_" OS_FMT_ID "_%d_%d_%d" : "TrimCurve_" OS_FMT_ID "_%d_%d_%d",
                     address_of(&surface), face, loop, e);
    KvZtNurbsData edge;
    access.EdgeData(surface, face, loop, e, edge);
    define_edge_curves(name, edge, running);
    // Moves past this edge's points in the order AddTrimCurveVectors added them; a skipped edge
    // would shift the references of those after it.
    running += edge.points.count();
    records.push_back(edge_record(name, kind, edge, e == 0 ? 1 : 0));
  }
}

bool ends_meet(const float a[2], const float b[2]) {
  return std::fabs(a[0] - b[0]) < kChainTolerance && std::fabs(a[1] - b[1]) < kChainTolerance;
}

// Orders one loop's segments head to tail: each next segment is the first
// later one that starts (or, reversed, ends) where the previous one ends.
void chain_loop(TrimSegmentRecord* loop, int count) {
  // The first segment keeps its place and direction, and the others are fitted to it.
  for (int k = 1; k < count; ++k) {
    const TrimSegmentRecord& previous = loop[k - 1];
    // A reversed segment is left at its stored start, so the next one has to meet that point.
    const float* target = previous.reversed ? previous.start : previous.end;
    for (int s = k; s < count; ++s) {
      const bool starts = ends_meet(loop[s].start, target);
      // Starting at the target is preferred over ending there. When nothing meets it, the segment
      // already at position k stays as it is.
      if (!starts && !ends_meet(loop[s].end, target)) continue;
      loop[s].reversed = starts ? 0 : 1;
      // Only positions from k on are exchanged, so the segments already chained are not disturbed.
      std::swap(loop[s], loop[k]);
      break;
    }
  }
}

void EmitTrimCurveSegments(std::vector<TrimSegmentRecord>& records) {
  std::size_t begin = 0;
  while (begin < records.size() && !zt_par_aborted()) {
    // Looks for the next loop mark; a list with marks at 0 and 3 and five segments is split into 0
    // to 2 and 3 to 4.
    std::size_t end = begin + 1;
    while (end < records.size() && !records[end].first_of_loop) ++end;
    chain_loop(records.data() + begin, static_cast<int>(end - begin));
    for (std::size_t s = begin; s < end; ++s) {
      char name[kGaplibNameSize];
      FormatGaplibName(name, records[s].reversed ? "R_%s" : "%s", records[s].name);
      // The loop flag is taken from the position after chaining, not from the record.
      zt_api_surface_curveseg(s == begin ? 1 : 0, records[s].type, GaplibStrdup(name), records[s].range);
    }
    begin = end;
  }
  records.clear();
}

// The curves of one engine surface, defined before the surface itself.
std::vector<TrimSegmentRecord> define_trim_curves(const SurfaceObject& object, const SurfaceFaceRecord& record,
                                                  const KvZtNurbsData& data) {
  std::vector<TrimSegmentRecord> segments;
  KvSurface& surface = *record.surface;
  // Counts past the control net to the vectors added right after it, which assumes that the data
  // holds count_u * count_v points.
  int running = record.first_vector + data.count_u * data.count_v;
  const bool sheet_face = record.face >= 0;
  // Pairs with the corner vectors of the vector pass. A change to when a boundary is made belongs
  // in both places.
  if (object.merge > 0.0 && (!sheet_face || !face_has_outer_loop(surface, record.face))) {
    char name[kGaplibNameSize];
    // A sheet's faces each get their own boundary: one name per surface
    // would make every face after the first reuse the first one's corners.
    if (sheet_face) FormatGaplibName(name, "DefaultTrimCurve_" OS_FMT_ID "_%d", address_of(&surface), record.face);
    else FormatGaplibName(name, "DefaultTrimCurve_" OS_FMT_ID, address_of(&surface));
    AddDefaultTrimCurve(name, running, segments);
    // Four corner vectors were used, although the curve refers to the first one twice.
    running += 4;
  }
  if (sheet_face)
    for (int l : loops_in_order(surface, record.face)) AddLoopTrimCurves(surface, record.face, l, running, segments);
  return segments;
}

// ---- surfaces ------------------------------------------------------------------

void SetSurfaceKnots(int degree, int direction, float from, float to, const Tab<double>& knots) {
  char basis[kGaplibNameSize];
  bspline_name(basis, degree);
  zt_api_surface_params(direction, GaplibStrdup(basis), from, to, GaplibDoubles(knots.data(), knots.count()), 1);
}

// Points are stored with v running fastest but referenced with u running fastest. For 3 points in
// u and 2 in v the references are 0, 2, 4, 1, 3, 5.
void add_net_references(int first, const KvZtNurbsData& data) {
  for (int i = 0; i < data.count_v; ++i)
    for (int j = 0; j < data.count_u; ++j)
      zt_api_vertex_ref_add(first + j * data.count_v + i, data.points[j * data.count_v + i].Weight());
}

void attach_texture_surfaces(const SurfaceFaceRecord& record) {
  for (std::size_t c = 0; c < record.textures.size() && !zt_par_aborted(); ++c) {
    const int q = record.texture_first[c];
    KvSurface* texture = record.textures[c];
    if (!texture) {
      zt_api_surface_texture_begin(0, 0, GaplibStrdup("bspline_1"), GaplibDoubles({0, 0, 1, 1}), 1,
                                   GaplibStrdup("bspline_1"), GaplibDoubles({0, 0, 1, 1}), 1);
      // The same turn from v-fastest to u-fastest as in add_net_references, written out for the 2
      // by 2 net of corners.
      for (int k : {0, 2, 1, 3}) zt_api_vertex_ref_add(q + k, 1.0);
      continue;
    }
    KvZtNurbsData data;
    surface_data(*texture, -1, data);
    char u_basis[kGaplibNameSize], v_basis[kGaplibNameSize];
    bspline_name(u_basis, data.degree_u);
    bspline_name(v_basis, data.degree_v);
    zt_api_surface_texture_begin(0, 0, GaplibStrdup(u_basis), GaplibDoubles(data.knots_u.data(), data.knots_u.count()),
                                 1, GaplibStrdup(v_basis), GaplibDoubles(data.knots_v.data(), data.knots_v.count()), 1);
    // The vectors were added already mapped by the channel's rotation, scales and offsets; the
    // texture surface supplies the weights here.
    add_net_references(q, data);
  }
}

struct SurfaceMaterial {
  char name[kGaplibNameSize];
  int displace = 0;
  float offset = 0.0f;
};

// The surface's material: a call of the displacement shader as its shader,
// and as its displacement shader when it is offset or its material
// displaces.
SurfaceMaterial define_surface_material(const SurfaceObject& object, KvSurface& surface) {
  SurfaceMaterial result;
  // Material IDs count from 1, the index from 0.
  const int index = surface.MaterialID() - 1;
  TessMaterialRecord record;
  FormatGaplibName(record.name, "MatID_" OS_FMT_ID "_%d", address_of(&surface), index);
  std::memcpy(result.name, record.name, sizeof result.name);
  record.material_index = index;
  record.smoothing_group = 1;
  record.flip = surface.ReverseNormal() == 1 ? 1 : 0;
  record.surface = &surface;
  record.map_channels.append(object.channels.count(), object.channels.data());
  // Needs a displacing material and, when a view is given, its displacement flag; without a view
  // the material alone decides.
  result.displace = MtlNeedsDisplacement(object.material, index) &&
                    (!object.view || (object.view->flags & VIEW_DISPLACEMENT)) ? 1 : 0;
  DispmapCallValues call;
  call.offset = static_cast<float>(KvZtAccessor().Offset(surface));
  // A tenth of the diagonal of the whole object's box, so all its surfaces share one scale: a box
  // of 3 by 4 by 12 has the diagonal 13 and gives 1.3.
  call.scale = 0.1f * (object.box.pmax - object.box.pmin).Length();
  call.material = index;
  call.channels = object.channels.count();
  call.flip = record.flip;
  call.surface = reinterpret_cast<std::uintptr_t>(&surface);
  result.offset = call.offset;
  const Tag call_tag = MakeDispmapCall(call);
  // An offset that is not a number is treated like 0 here and does not ask for a displacement
  // shader.
  const bool offset = call.offset != 0.0f && !std::isnan(call.offset);
  record.tag = DefineGaplibMaterial(record.name, call_tag, offset || result.displace ? call_tag : 0);
  AddMaterialRecord(record);
  return result;
}

void define_surface(const SurfaceObject& object, const SurfaceFaceRecord& record) {
  KvSurface& surface = *record.surface;
  KvZtNurbsData data;
  surface_data(surface, record.face, data);
  // Changes only the data read for this call; the limited knots are what SetSurfaceKnots hands on
  // below.
  LimitKnotMultiplicity(data.knots_u, data.degree_u);
  LimitKnotMultiplicity(data.knots_v, data.degree_v);
  // Material and curves are defined before the surface is begun, because the surface refers to
  // them by name.
  const SurfaceMaterial material = define_surface_material(object, surface);
  std::vector<TrimSegmentRecord> segments = define_trim_curves(object, record, data);
  char name[kGaplibNameSize];
  if (record.face >= 0) FormatGaplibName(name, "SheetSurface_" OS_FMT_ID "_%d", address_of(&surface), record.face);
  else FormatGaplibName(name, "SingleSurface_" OS_FMT_ID, address_of(&surface));
  zt_api_surface_begin(GaplibStrdup(name), GaplibStrdup(material.name));
  double umin = 0, umax = 1, vmin = 0, vmax = 1;
  // This is the range of the whole surface, for a face of a sheet too.
  surface.ParameterRange(umin, umax, vmin, vmax);
  SetSurfaceKnots(data.degree_u, 0, static_cast<float>(umin), static_cast<float>(umax), data.knots_u);
  SetSurfaceKnots(data.degree_v, 1, static_cast<float>(vmin), static_cast<float>(vmax), data.knots_v);
  add_net_references(record.first_vector, data);
  attach_texture_surfaces(record);
  EmitTrimCurveSegments(segments);
  zt_api_surface_end();
  // Refers to the finished surface by name, so it comes after the definition is closed and must be
  // given the same name.
  SetZtSurfaceApprox(surface, record.box, name, material.displace, material.offset, object.matrix, object.settings);
}

void begin_object(const Tab<SurfaceEntry>& table) {
  auto* name = static_cast<char*>(std::malloc(kGaplibNameSize));
  FormatGaplibName(name, "KVSurfaces_" OS_FMT_ID, address_of(&table));
  AddObjectName(name);
  BeginGaplibObject(name);
  // Needed by the default boundary curves, which name this basis.
  zt_api_basis_add(GaplibStrdup("bezier_1"), 1, ztBASIS_BEZIER, 1, 0, nullptr);
}
}  // namespace

// Keeps interior knots in rising order and lets no more than `degree` of them share a value, by
// nudging the surplus ones up. Tables too short for full end knots, and degrees below 1, are left
// alone.
void LimitKnotMultiplicity(Tab<double>& k, int degree) {
  const int n = k.count();
  if (degree < 1 || n < 2 * degree + 2) return;
  // A step of 2^-23 of the knot range, about 1.2e-7 for knots from 0 to 1.
  const double eps = (k[n - 1] - k[0]) * 0x1p-23;
  double previous = k[degree];
  int run = 0;
  // The degree + 1 knots at either end are not touched: with degree 3 and 12 knots, i runs from 4
  // to 7.
  for (int i = degree + 1; i <= n - degree - 2; ++i) {
    // A knot below its neighbour is raised to it, which also lets further equal knots follow one
    // that was just nudged.
    if (k[i - 1] > k[i]) k[i] = k[i - 1];
    if (k[i] == previous) {
      // With degree 3 and interior knots 0.5 four times, the run reaches 1, 2 and 3 at the second,
      // third and fourth, so only the fourth moves. The run is not reset by a nudge, so a fifth
      // would end one step higher still.
      if (++run >= degree) k[i] += eps;
    } else {
      run = 0;
    }
    previous = k[i];
  }
}

// Gathers the channels used anywhere in the table, each number once and in rising order, and fills
// the request's table that leads from channel number to position in that list.
void CollectTextureChannels(const Tab<SurfaceEntry>& table, Tab<int>& channels) {
  bool used[kGaplibMapChannels] = {};
  ResetMapChannelIndexTable();
  for (int e = 0; e < table.count(); ++e) {
    KvSurface* surface = table[e].surface;
    if (!surface) continue;
    for (int i = 0; i < surface->NumTextureChannels(); ++i) {
      const KvTextureChannel* channel = surface->TextureChannel(i);
      const int number = channel ? channel->GetChannel() : -1;
      // A missing channel counts as -1 and is dropped with the numbers that would not fit the map.
      if (number < 0 || number > kLastChannel) continue;
      // Channels with neither texture coordinates nor a mapper take no place in the list.
      if (channel->TextureCoordinates() || channel->GetMapper()) used[number] = true;
    }
  }
  Tab<int>& map = TheGaplibRequest().map_channel_index;
  for (int c = 0; c <= kLastChannel; ++c) {
    if (!used[c]) continue;
    // Stores the count before the append, which is the new channel's position. Channels 1 and 3
    // give map[2] = 0 and map[4] = 1.
    map[c + 1] = channels.count();
    channels.append(1, &c);
  }
}

void SurfaceListToZtObject(const Tab<SurfaceEntry>* table, const TessApprox* settings, const Matrix3& matrix,
                           const Mtl* material, const View* view) {
  if (!table || table->count() == 0) return;
  SurfaceObject object{*table, settings, matrix, material, view};
  // Merging needs at least two table entries; a single sheet with many faces keeps the distance 0.
  if (table->count() >= 2 && settings) object.merge = settings->merge_distance;
  begin_object(*table);
  // Parameter textures use "bspline_1" by name, even when no surface has degree 1.
  DeclareBsplineBasis(object, 1);
  CollectTextureChannels(*table, object.channels);
  object.records.reserve(static_cast<std::size_t>(DeclareSurfaceBases(object)));
  zt_api_object_group_begin(object.merge);
  if (!zt_par_aborted()) AddSurfaceVectors(object);
  if (!zt_par_aborted()) {
    // The full box must be ready before the first surface is defined, since the displacement scale
    // in its material depends on it.
    for (const SurfaceFaceRecord& record : object.records) object.box += record.box;
    for (const SurfaceFaceRecord& record : object.records) {
      if (zt_par_aborted()) break;
      define_surface(object, record);
    }
  }
  // Group and object are closed after an abort as well, to match the calls that opened them.
  zt_api_object_group_end();
  zt_api_object_end();
  // Records and texture lists point to these surfaces, so they are deleted only after the last
  // definition. There is no return between making them and this loop.
  for (KvSurface* made : object.defaults) delete made;
}
