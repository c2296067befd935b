// Box and nbox records, the tessellator's output. A box (type 8) holds a
// vector table, vertex lines that index it and triangles; an nbox (type 40)
// holds the vector values in its vertex lines and plain index triples; a
// line box (type 9) is a space curve's result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/scngeom.h"

/// Header of a box; the vectors, vertex lines and primitives follow it.
struct SceneBox {
  std::int32_t label;
  Tag reference;          ///< released with the box
  std::int32_t box_type;  ///< 0 triangles, 1 implicit patches
  std::int32_t tagged;     ///< the object's tagged flag
  std::int32_t reserved16[2];
  std::uint8_t nbox_flag;  ///< offset 24, taken over by the nbox
  std::uint8_t reserved25[3];
  std::uint8_t flags[8];  ///< flags[2] (offset 30) is the select flag
  Tag userdata;            ///< the object's user data
  std::int32_t reserved40[3];
  BoxVertexContent layout;
  BoxVectorSizes sizes;
  std::int32_t vertex_lines;
  std::int32_t primitives;
  float bbox[6];
};
static_assert(sizeof(SceneBox) == 128 && offsetof(SceneBox, box_type) == 8);
static_assert(offsetof(SceneBox, nbox_flag) == 24 && offsetof(SceneBox, flags) == 28);
static_assert(offsetof(SceneBox, layout) == 52 && offsetof(SceneBox, sizes) == 64);
static_assert(offsetof(SceneBox, vertex_lines) == 96 && offsetof(SceneBox, primitives) == 100);
static_assert(offsetof(SceneBox, bbox) == 104);
static_assert(offsetof(SceneBox, tagged) == 12 && offsetof(SceneBox, userdata) == 36);
/// Flag bytes of a box header: the select flag and the sharpness (0-255).
inline constexpr int kBoxSelectFlag = 2, kBoxSharpnessFlag = 3;
inline constexpr const char* kBoxHeaderLayout = "iiiiiii7ciiii11c7iiiffffff";

enum BoxType : int { BOX_TRIANGLES = 0, BOX_IMP_PATCHES = 1 };

/// A triangle of a box of type 0.
struct SceneBoxTriangle {
  std::uint8_t flags[4];   ///< flags[1]: strip flags
  std::int32_t vertex[3];  ///< vertex-line indices
  std::int32_t material;
  float values[4];
};
static_assert(sizeof(SceneBoxTriangle) == 36 && offsetof(SceneBoxTriangle, vertex) == 4);
inline constexpr const char* kBoxTriangleLayout = "cccciiiiffff";

/// The vector sections of a box, in BoxVectorSizes order.
enum BoxSection : int {
  BOX_POINTS = 0,
  BOX_NORMALS,
  BOX_DERIVS,
  BOX_MOTIONS,
  BOX_TEXTURES,
  BOX_BUMPS,
  BOX_USERS,
};

/// Index of the first vector of section `kind` in the box's vector table.
int box_section_base(const BoxVectorSizes& sizes, BoxSection kind);

/// Bytes of a box with these counts.
long box_size(long total_vectors, long line_size, long vertex_lines, long primitives, int box_type);

/// The vector table (total × 3 floats), vertex lines and primitives of a box.
float* box_vectors(SceneBox* box);
std::int32_t* box_vertex_lines(SceneBox* box);
void* box_primitives(SceneBox* box);

/// Vertex line layout of an nbox (note the byte order differs from BoxVertexContent).
struct NBoxVertexInfo {
  std::uint16_t line_size;  ///< floats per vertex line
  std::uint8_t normal_offset, deriv_offset, deriv2_offset;
  std::uint8_t bump_offset, bump_count;
  std::uint8_t motion_offset, motion_count;
  std::uint8_t texture_offset, texture_count;
  std::uint8_t user_offset, user_count;
  std::uint8_t reserved[3];
};
static_assert(sizeof(NBoxVertexInfo) == 16);

/// Header of an nbox; the vertex lines start at offset 92.
struct SceneNBox {
  std::uint8_t box_flags[2];  ///< the box's bytes at offsets 24 and 31
  std::uint8_t reserved2[2];
  std::int32_t label;
  float bbox[6];
  std::int32_t third_value;  ///< 1 when made from a box
  std::int32_t triangles;
  std::int32_t reserved40[2];
  NBoxVertexInfo info;
  std::int32_t fifth_value;  ///< 0 when made from a box
  std::int32_t last_count;   ///< int32 in the last section
  std::int32_t reserved72;
  std::int32_t triangle_offset;
  std::int32_t per_triangle_offset;
  std::int32_t table_offset;
  std::int32_t last_offset;
};
static_assert(offsetof(SceneNBox, label) == 4 && offsetof(SceneNBox, bbox) == 8);
static_assert(offsetof(SceneNBox, third_value) == 32 && offsetof(SceneNBox, triangles) == 36);
static_assert(offsetof(SceneNBox, info) == 48 && offsetof(SceneNBox, fifth_value) == 64);
static_assert(offsetof(SceneNBox, last_count) == 68 && offsetof(SceneNBox, triangle_offset) == 76);
static_assert(offsetof(SceneNBox, last_offset) == 88 && sizeof(SceneNBox) == 92);
inline constexpr int kNBoxHeaderSize = 92;
/// Header and the first data word.
inline constexpr const char* kNBoxHeaderLayout = "cccciffffffiiiis13ciiiiiiii";

/// Vertices of an nbox: ((triangle-section offset / 4) - 23) / line size.
int nbox_vertex_count(const SceneNBox* nbox);

/// Line box header (type 9); a × 12, b × 4 and c × 12 bytes follow. The
/// tessellator writes points (a), line records (b words) and a table of
/// three words per space curve (c); offsets count from the header's end.
struct SceneLineBox {
  std::int32_t reserved0;
  std::int32_t label;
  std::int32_t zero_after_label;
  std::uint32_t userdata;
  std::int32_t count_a;        ///< points
  std::int32_t zero;
  std::int32_t curves;
  std::int32_t line_offset;    ///< bytes to the line records
  std::int32_t zero_words[4];
  std::int32_t spacecurves;
  std::int32_t table_offset;   ///< bytes to the space-curve table
  std::int32_t zero_tail[2];
};
static_assert(sizeof(SceneLineBox) == 64 && offsetof(SceneLineBox, count_a) == 16);
static_assert(offsetof(SceneLineBox, curves) == 24 && offsetof(SceneLineBox, spacecurves) == 48);

// Box create/grow arguments: (vector sizes or null, vertex layout or null,
// vertex lines, primitives, box type). Nbox: (vertex info, vertices,
// triangle-section entries, per-triangle entries, fifth value, last-section
// entries, third value, triangle count). Line box: (a, b, c).
void* scene_create_box(Tag* tag, const SceneArgs& args);
void* scene_grow_box(Tag tag, const SceneArgs& args);
int scene_check_box(Tag tag, int size, void* data, void* object_part);
int scene_import_box(DbEntry* entry, int swap);
void* scene_create_nbox(Tag* tag, const SceneArgs& args);
void* scene_grow_nbox(Tag tag, const SceneArgs& args);
int scene_import_nbox(DbEntry* entry, int swap);
void* scene_create_linebox(Tag* tag, const SceneArgs& args);
void* scene_grow_linebox(Tag tag, const SceneArgs& args);
