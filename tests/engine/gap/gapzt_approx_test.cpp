/*
 * Exercises the handling of approximation records: validation that repairs them in place, checking
 * that only reports, the adjustment of a surface to a fine displacement, and the choice of the
 * record that finally applies. Records are built by one helper, passed to the function under test
 * and compared field by field, with the warnings taken from a message capture. A last test follows
 * an instance through a placeholder to the kind of the real object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gap/gap_scene_fixture.h"
#include "gap/gapte.h"
#include "gap/gapzt.h"
#include "scene/scncall1.h"

namespace {

// Expected warnings are written as short codes and added to this base, so code 7 stands for
// message 92007.
constexpr int kGapWarning = 92000;

ApproxRecord Record(int method, int style, float c0, float c1 = 0, float c2 = 0) {
  ApproxRecord r{};
  r.method = method;
  r.style = style;
  r.constants[0] = c0;
  r.constants[1] = c1;
  r.constants[2] = c2;
  // A depth of 5 draws no warning in the table below, so a test that wants one about depth has to
  // set its own.
  r.max_subdiv = 5;
  return r;
}

class ApproxTest : public GapSceneFixture {};

TEST_F(ApproxTest, ValidationTable) {
  // Input comes first, then the two flags passed to the validation, the warnings in the order they
  // must appear, and the record expected afterwards.
  struct Case {
    const char* name;
    ApproxRecord record;
    int messages, keep_max;
    std::vector<int> warnings;
    int method, style, max_subdiv;
    float c0, c1, c2;
  };
  // The same depth of 9 is used twice: with `keep_max` 0 it is cut to 7 and warned about twice,
  // with `keep_max` 1 it stays 9 with a single warning.
  ApproxRecord deep = Record(2, 2, 1);
  deep.max_subdiv = 9;
  ApproxRecord offscreen = Record(2, 2, 1);
  offscreen.view_flags = 2;
  ApproxRecord any = Record(2, 2, 1);
  any.any = 1;
  // Records that cannot be used fall back to method 0, style 2 and cleared constants. Warning 1 is
  // expected even with messages off. Constants a method has no use for are cleared, as the 3 and
  // 10 beside length 0.5 are.
  const Case cases[] = {
      {"style 0, messages off", Record(2, 0, 1), 0, 0, {1}, 0, 2, 5, 0, 0, 0},
      {"length clears distance and angle", Record(2, 2, 0.5f, 3, 10), 1, 0, {}, 2, 2, 5, 0.5f, 0, 0},
      {"distance without values", Record(3, 1, 4, 0, 0), 1, 0, {10}, 0, 2, 5, 0, 0, 0},
      {"max 9 on a displacement", deep, 1, 0, {2, 12}, 2, 2, 7, 1, 0, 0},
      {"max 9 on a surface", deep, 1, 1, {2}, 2, 2, 9, 1, 0, 0},
      {"offscreen alone", offscreen, 1, 0, {14}, 2, 2, 5, 1, 0, 0},
      {"fine with regular", Record(1, 4, 3, 3), 1, 0, {4}, 4, 4, 7, 0.25f, 0, 0},
      {"any without lda", any, 1, 0, {5}, 0, 2, 5, 0, 0, 0},
      {"parametric becomes grid", Record(0, 2, 2, 3, 4), 1, 0, {}, 0, 1, 5, 2, 3, 0},
      {"unknown method", Record(12, 2, 1), 1, 0, {13}, 0, 2, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Validation writes into the record, so it gets a copy of the constant table entry.
    ApproxRecord r = c.record;
    MessageCapture capture;
    gapzt_validate_approximation(&r, c.messages, 0, 1, OBJECT_FACES, c.keep_max);
    // The counts must agree before the loop, which indexes the captured messages by position.
    ASSERT_EQ(capture.messages().size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
      EXPECT_EQ(capture.messages()[i].number, kGapWarning + c.warnings[i]);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.style, c.style);
    EXPECT_EQ(r.max_subdiv, c.max_subdiv);
    EXPECT_EQ(r.constants[0], c.c0);
    EXPECT_EQ(r.constants[1], c.c1);
    EXPECT_EQ(r.constants[2], c.c2);
  }
}

TEST_F(ApproxTest, CheckingWithoutRepairOnlyReports) {
  // A length of 0 gives no criterion, which draws the warning, yet method and constant must come
  // back untouched.
  ApproxRecord r = Record(2, 2, 0);
  MessageCapture capture;
  gapte_check_approximation(&r, OBJECT_FACES);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 7));
  EXPECT_EQ(r.method, 2);
  EXPECT_EQ(r.constants[0], 0);
}

TEST_F(ApproxTest, FineDisplacementKeepsToLengthAndAWorkableSurfaceStyle) {
  // Both records change: the displacement trades distance 1 for method 4 with length 0.25, and the
  // surface leaves style 3 for style 1 with a parametric constant of 5 and no further subdivision.
  ApproxRecord surface = Record(2, 3, 1), displacement = Record(3, 4, 0, 1);
  MessageCapture capture;
  gapzt_check_fine_displacement(&surface, &displacement, 1);
  EXPECT_TRUE(capture.has(MSG_WARNING, kGapWarning + 11));
  EXPECT_EQ(displacement.method, 4);
  EXPECT_EQ(displacement.constants[0], 0.25f);
  EXPECT_EQ(surface.style, 1);
  EXPECT_EQ(surface.method, 0);
  EXPECT_EQ(surface.constants[0], 5);
  EXPECT_EQ(surface.max_subdiv, 0);
}

TEST_F(ApproxTest, ResolvingFollowsIndirectRecordsAndOverrides) {
  ApproxRecord list[3] = {Record(2, 2, 1), Record(2, 4, 2), Record(0, 1, 3)};
  ApproxRecord indirect = Record(9, 2, 0);
  const std::int32_t indices[5] = {2, 1, 0, 0, 0};
  // A record with method 9 keeps integer indices in the storage of its constants. They are copied
  // as bytes, since assignment would convert them to floats and change the stored bits.
  std::memcpy(indirect.constants, indices, sizeof indices);
  ApproxRecord instance[5] = {Record(2, 2, 7), Record(2, 2, 8), Record(2, 2, 9), Record(2, 2, 9), Record(2, 2, 9)};
  GapContext* gap = gapzt_context();
  // Cleared first so that the later change to 1 can be traced to the record of style 4.
  gap->fine_approximation = 0;
  ApproxRecord out;
  // Render kind 0 reads index 2, and entry 2 of the list has the constant 3.
  gapzt_resolve_approximation(&out, &indirect, nullptr, list, 3, instance, 0, 1, 0, gap);
  EXPECT_EQ(out.constants[0], 3);
  EXPECT_EQ(gap->fine_approximation, 0);
  gapzt_resolve_approximation(&out, &indirect, nullptr, list, 2, instance, 0, 1, 0, gap);
  EXPECT_EQ(out.method, 9);  // index 2 lies outside a list of two: the indirect record stays
  // Render kind 1 reads index 1 instead. That entry has style 4, which also raises the flag in the
  // context.
  gapzt_resolve_approximation(&out, &indirect, nullptr, list, 3, instance, 1, 1, 0, gap);
  EXPECT_EQ(out.style, 4);
  EXPECT_EQ(gap->fine_approximation, 1);
  ApproxRecord options = Record(2, 2, 42);
  gapzt_resolve_approximation(&out, &list[0], &options, list, 3, instance, 1, 1, 0, gap);
  EXPECT_EQ(out.constants[0], 42);
  // The next to last argument forces the instance's record for the kind: entry 1 with constant 8
  // wins over the list record's 1.
  gapzt_resolve_approximation(&out, &list[0], nullptr, list, 3, instance, 1, 1, 1, gap);
  EXPECT_EQ(out.constants[0], 8);
  ApproxRecord empty{};
  gapzt_resolve_approximation(&out, &empty, nullptr, list, 3, nullptr, 0, 1, 0, gap);
  EXPECT_EQ(out.style, 2);  // no instance records: the plain default
  gapzt_resolve_approximation(&out, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, gap);
  EXPECT_EQ(out.max_subdiv, 5);
}

}  // namespace

namespace {

TEST_F(ApproxTest, InstancesLeadThroughPlaceholdersToTheirObjectKind) {
  SceneObject real{};
  real.kind = OBJECT_SPACECURVES;
  Tag real_tag = make_item<SceneObject>(SCENE_OBJECT, {real});
  SceneObject stand_in{};
  stand_in.kind = OBJECT_PLACEHOLDER;
  stand_in.placeholder.object = real_tag;
  SceneInstance instance{};
  instance.item = make_item<SceneObject>(SCENE_OBJECT, {stand_in});
  std::int32_t kind = -1;
  // The placeholder's own kind must not be returned; the link is followed to the object behind it.
  ASSERT_EQ(gapzt_instance_object_kind(&kind, &instance), 1);
  EXPECT_EQ(kind, OBJECT_SPACECURVES);
  instance.item = make_item<SceneCamera>(SCENE_CAMERA, {SceneCamera{}});
  // Reset so that the last expectation shows that a failed lookup leaves the output alone.
  kind = -1;
  EXPECT_EQ(gapzt_instance_object_kind(&kind, &instance), 0);
  EXPECT_EQ(kind, -1);
}

}  // namespace
