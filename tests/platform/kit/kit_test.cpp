/*
 * Exercises the scene writer, the image and texture lookup calls and the subdivision surface
 * calls. The writer tests send their output into fixed memory buffers through fmemopen, so the
 * exact text can be compared without a file on disk. The other tests script or read the state
 * behind the calls through the kit_test hooks. That state outlives a single call, so the shared
 * fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/image.h"
#include "kit/kit_test_hooks.h"
#include "kit/scene_writer.h"
#include "kit/sds.h"

namespace {

class Kit : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ended the test body early, so the exact call counts and
  // starting modes expected below do not depend on test order.
  void TearDown() override { kit_test::reset_all(); }
};

// The stream is closed before the buffer is read, because fclose flushes what stdio still holds.
// The zero-filled array keeps the returned text terminated while the output is shorter than 1024
// bytes.
std::string write_to_string(const KitElement* camera, const KitElement* options, const KitWriterOptions& o) {
  char buffer[1024] = {};
  std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
  EXPECT_EQ(kit_write_scene(f, KitElement{7, "world"}, camera, options, o), 0);
  std::fclose(f);
  return buffer;
}

TEST_F(Kit, TheDumpEndsWithTheRenderStatement) {
  KitWriterOptions dump;
  // Only the first four switches are set; the header line shows them as 11110000, with index 0
  // leftmost.
  for (int i = 0; i < 4; ++i) dump.switches[i] = true;
  const KitElement camera{8, "caminst1"}, options{9, "opt"};
  const std::string text = write_to_string(&camera, &options, dump);
  const std::string last = "render \"world\" \"caminst1\" \"opt\"\n";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_NE(text.find("# switches 11110000\n"), std::string::npos);

  const std::string echo = write_to_string(nullptr, nullptr, KitWriterOptions());
  EXPECT_EQ(echo.find("render"), std::string::npos);
  EXPECT_NE(echo.find("\"world\""), std::string::npos);
}

TEST_F(Kit, TheCallbackListsEveryGivenElement) {
  KitWriterOptions o;
  std::string names;
  o.user = &names;
  // The lambda captures nothing and reaches names through the user pointer, which must point to a
  // live std::string during the write. A nonzero return reports failure.
  o.list_element = [](std::FILE* out, const KitElement& e, void* user) {
    *static_cast<std::string*>(user) += e.name;
    return std::fprintf(out, "element \"%s\"\n", e.name) < 0 ? 1 : 0;
  };
  const KitElement camera{8, "caminst1"}, options{9, "opt"};
  const std::string text = write_to_string(&camera, &options, o);
  // Joined without separators, the names prove the order as well as the set: root, camera,
  // options, each once.
  EXPECT_EQ(names, "worldcaminst1opt");
  EXPECT_NE(text.find("element \"opt\"\nrender"), std::string::npos);

  o.list_element = [](std::FILE*, const KitElement&, void*) { return 1; };
  char buffer[256];
  std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
  EXPECT_NE(kit_write_scene(f, KitElement{7, "world"}, &camera, &options, o), 0);
  std::fclose(f);
}

TEST_F(Kit, AFullBufferIsAWriteError) {
  char buffer[16];
  std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
  const KitElement camera{8, "caminst1"}, options{9, "opt"};
  // The first header line alone takes 28 bytes, more than the 16 available. Since stdio buffers
  // output, the shortage may show only on a flush, yet the writer has to report it before the test
  // closes the stream.
  EXPECT_NE(kit_write_scene(f, KitElement{7, "world"}, &camera, &options, KitWriterOptions()), 0);
  std::fclose(f);
  EXPECT_NE(kit_write_scene(nullptr, KitElement{}, nullptr, nullptr, KitWriterOptions()), 0);
}

// Names are written quoted: a quote, backslash or line break in a name is
// escaped, so that no name ends its string or its line.
TEST_F(Kit, NamesCannotBreakOutOfTheirQuotes) {
  char buffer[1024] = {};
  std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
  // Unescaped, the root name would close its string and begin a second line with a render
  // statement of its own.
  const KitElement root{7, "w\"\nrender \"x"}, camera{8, "cam\\1\r"}, options{9, "o\tpt"};
  ASSERT_EQ(kit_write_scene(f, root, &camera, &options, KitWriterOptions()), 0);
  std::fclose(f);
  const std::string text = buffer;
  EXPECT_EQ(text,
            "# scene \"w\\\"\\nrender \\\"x\" (element 7)\n"
            "# switches 00000000\n"
            "render \"w\\\"\\nrender \\\"x\" \"cam\\\\1\\r\" \"o\\tpt\"\n");
}

TEST_F(Kit, ImageAndTextureLookupModules) {
  kit_texlookup_init();
  kit_img_init();
  kit_texlookup_register_shaders();
  EXPECT_TRUE(kit_test::img_started());
  EXPECT_TRUE(kit_test::texlookup_started());
  kit_img_set_debug(3);
  EXPECT_EQ(kit_test::img_debug_level(), 3);
  EXPECT_EQ(kit_test::img_error_mode(), 1);
  kit_img_set_error_mode(2);
  EXPECT_EQ(kit_test::img_error_mode(), 2);
  // Starts nonzero so that the later check for 0 proves the call wrote the tag.
  std::uint32_t tag = 99;
  EXPECT_EQ(kit_img_create(&tag, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(kit_img_grow(5, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(kit_img_job(nullptr, 0, nullptr, nullptr), 0);
  kit_img_exit();
  kit_texlookup_exit();
  EXPECT_FALSE(kit_test::img_started());
}

TEST_F(Kit, SubdivisionSurfaceSupport) {
  // The pointers are junk that is never dereferenced, and count starts at -1, so the checks prove
  // that all three outputs are overwritten even when nothing is listed.
  SdsRegion* regions = reinterpret_cast<SdsRegion*>(1);
  SdsRegionBox* boxes = reinterpret_cast<SdsRegionBox*>(1);
  int count = -1;
  EXPECT_EQ(sds_tessellate_object(nullptr, 5, 0), 0u);
  sds_list_regions(nullptr, 5, &regions, &boxes, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(regions, nullptr);
  EXPECT_EQ(boxes, nullptr);

  std::vector<SdsRegion> scripted(3);
  std::vector<SdsRegionBox> scriptedBoxes(3);
  for (int i = 0; i < 3; ++i) {
    scripted[i] = SdsRegion{10u + i, static_cast<std::uint32_t>(i % 2), {20u, 21u}, {0u, 0u}};
    scriptedBoxes[i].box[0] = static_cast<float>(i);
    scriptedBoxes[i].render_mask = 31;
  }
  kit_test::script_sds(scripted, scriptedBoxes, 77);
  sds_list_regions(nullptr, 5, &regions, &boxes, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(regions[2].surface, 12u);
  EXPECT_EQ(boxes[1].box[0], 1.0f);
  EXPECT_EQ(sds_tessellate_region(nullptr, 5, regions[0]), 77u);
  // The listed arrays belong to the caller, who releases them with std::free.
  std::free(regions);
  std::free(boxes);
  // One object tessellation, two listings and one region tessellation make four calls.
  EXPECT_EQ(kit_test::sds_calls(), 4);
  static_assert(sizeof(SdsRegion) == 24, "six 32-bit values");
}

// The listed boxes always match the region count, also for a script with
// fewer boxes than regions.
TEST_F(Kit, EveryListedRegionHasABox) {
  std::vector<SdsRegionBox> oneBox(1);
  oneBox[0].render_mask = 31;
  kit_test::script_sds(std::vector<SdsRegion>(3), oneBox, 1);
  SdsRegion* regions = nullptr;
  SdsRegionBox* boxes = nullptr;
  int count = 0;
  sds_list_regions(nullptr, 5, &regions, &boxes, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(boxes[0].render_mask, 31u);
  // Boxes past the end of the script come back zeroed.
  EXPECT_EQ(boxes[2].render_mask, 0u);
  std::free(regions);
  std::free(boxes);
}

}  // namespace
