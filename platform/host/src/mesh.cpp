/*
 * Stores a mesh's vertices, faces, normals and map channels. Resizing the vertices or faces drops
 * the normals that run parallel to them, and buildNormals makes both sets again from the current
 * geometry. Map channels are sized by their own calls and do not follow a later change of the face
 * count.
 */
#include "host/mesh.h"

#include <algorithm>

namespace {
// Resizes v to n >= 0: with keep the old entries stay, otherwise all are
// reset; new entries are value-initialised (zero).
template <class T>
void resize_zeroed(std::vector<T>& v, int n, int keep) {
  // Clearing first makes resize value-initialise every entry, not just those beyond the old size.
  if (!keep) v.clear();
  v.resize(static_cast<std::size_t>(n));
}

bool valid_channel(int ch) { return ch >= 0 && ch < MAX_MESHMAPS; }

Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

Mesh::~Mesh() = default;

int Mesh::setNumVerts(int n, int keep, int) {
  if (n < 0) return 0;
  resize_zeroed(verts_, n, keep);
  render_.clear();
  return 1;
}

int Mesh::setNumFaces(int n, int keep, int) {
  if (n < 0) return 0;
  resize_zeroed(faces_, n, keep);
  faceNormals_.clear();
  return 1;
}

void Mesh::setNormal(int i, const Point3& normal) {
  if (i < 0 || i >= num_verts()) return;
  // render_ is either empty or one record per vertex; the first explicit normal after a resize
  // allocates them all, the rest zero.
  if (render_.empty()) render_.resize(verts_.size());
  RVertex& r = render_[static_cast<std::size_t>(i)];
  r.normal = normal;
  r.flags = RV_EXPLICIT_NORMAL | 1u;
  r.normals.clear();
}

Point3 Mesh::getNormal(int i) const {
  if (render_.empty() || i < 0 || i >= num_verts()) return {};
  return render_[static_cast<std::size_t>(i)].normal;
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
  Box3 box;
  // Transforms each vertex instead of the finished box, which keeps the result tight under
  // rotation.
  for (const Point3& p : verts_) box += tm ? p * *tm : p;
  return box;
}

void Mesh::buildNormals() {
  faceNormals_.assign(faces_.size(), Point3());
  std::vector<RVertex> render(verts_.size());
  std::vector<Point3> sums(verts_.size());
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    const Face& face = faces_[f];
    // A face with an out-of-range vertex index adds nothing, and its face normal stays zero so
    // that later faces keep their positions.
    if (std::any_of(face.v, face.v + 3, [&](std::uint32_t v) { return v >= verts_.size(); })) continue;
    const Point3 n = Normalize(cross(verts_[face.v[1]] - verts_[face.v[0]], verts_[face.v[2]] - verts_[face.v[0]]));
    faceNormals_[f] = n;
    for (std::uint32_t v : face.v) {
      sums[v] += n;
      // Faces without a smoothing group count towards the vertex's overall normal but get no group
      // entry.
      if (face.smGroup == 0) continue;
      auto& list = render[v].normals;
      // Groups match by the whole word, not by shared bits: faces with 1 and 3 at one vertex make
      // two entries.
      auto entry = std::find_if(list.begin(), list.end(), [&](const RNormal& r) { return r.smGroup == face.smGroup; });
      if (entry == list.end()) list.push_back({n, face.smGroup});
      else entry->normal += n;
    }
  }
  for (std::size_t v = 0; v < render.size(); ++v) {
    RVertex& r = render[v];
    for (RNormal& entry : r.normals) entry.normal = Normalize(entry.normal);
    // The sums are of unit normals, so a face's area carries no weight: (0, 0, 1) and (1, 0, 0)
    // give about (0.707, 0, 0.707).
    r.normal = Normalize(sums[v]);
    r.flags = static_cast<std::uint32_t>(std::min<std::size_t>(r.normals.size(), RV_NORMAL_COUNT_MASK));
  }
  // Replaces every record, including normals given through setNormal, so explicit normals have to
  // be set after this call.
  render_ = std::move(render);
}

void Mesh::FreeAll() {
  verts_.clear();
  faces_.clear();
  faceNormals_.clear();
  render_.clear();
  for (MapChannel& m : maps_) m = MapChannel();
}

Mesh::MapChannel* Mesh::channel(int ch) { return valid_channel(ch) ? &maps_[static_cast<std::size_t>(ch)] : nullptr; }

int Mesh::mapSupport(int ch) const { return valid_channel(ch) && maps_[static_cast<std::size_t>(ch)].supported ? 1 : 0; }

void Mesh::setMapSupport(int ch, int support) {
  MapChannel* m = channel(ch);
  // Asking again for a supported channel keeps its data; otherwise the channel is reset, whether
  // it is being switched on or off.
  if (!m || (m->supported && support)) return;
  *m = MapChannel();
  if (!support) return;
  m->supported = true;
  m->faces.resize(faces_.size());
}

int Mesh::getNumMapVerts(int ch) const {
  return valid_channel(ch) ? static_cast<int>(maps_[static_cast<std::size_t>(ch)].verts.size()) : 0;
}

void Mesh::setNumMapVerts(int ch, int n, int keep) {
  MapChannel* m = channel(ch);
  if (!m || n < 0) return;
  m->supported = true;
  resize_zeroed(m->verts, n, keep);
}

int Mesh::getNumMapFaces(int ch) const {
  return valid_channel(ch) ? static_cast<int>(maps_[static_cast<std::size_t>(ch)].faces.size()) : 0;
}

void Mesh::setNumMapFaces(int ch, int n, int keep, int oldFaceCount) {
  MapChannel* m = channel(ch);
  if (!m || n < 0) return;
  m->supported = true;
  // Cuts to the old count first so that entries past it do not survive: with 10 faces,
  // oldFaceCount 4 and n 8, faces 0 to 3 stay and 4 to 7 are new.
  if (keep && oldFaceCount >= 0 && static_cast<std::size_t>(oldFaceCount) < m->faces.size())
    m->faces.resize(static_cast<std::size_t>(oldFaceCount));
  resize_zeroed(m->faces, n, keep);
}

// Null for an invalid or empty channel. The pointer goes into the vector's storage, so a later
// resize of the channel can leave it dangling.
Point3* Mesh::mapVerts(int ch) {
  MapChannel* m = channel(ch);
  return m && !m->verts.empty() ? m->verts.data() : nullptr;
}

TVFace* Mesh::mapFaces(int ch) {
  MapChannel* m = channel(ch);
  return m && !m->faces.empty() ? m->faces.data() : nullptr;
}
