#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/core.h"
#include "host/debug.h"
#include "host/host_test_hooks.h"
#include "host/render.h"

namespace {

class HostHooks : public ::testing::Test {
 protected:
  void TearDown() override { host_test::reset_all(); }
};

TEST_F(HostHooks, ConfigurationPerSectionAndThread) {
  ConfigManager* cfg = getCfgMgr();
  cfg->setSection("NURBS ZT MODEL");
  EXPECT_EQ(cfg->keyExists("ULoft", 1), 0);
  host_test::set_config("NURBS ZT MODEL", "Rule", "2");
  host_test::set_config("NURBS ZT MODEL", "Enabled", "x1");
  host_test::set_config("NURBS ZT MODEL", "Big", "99999999999");
  host_test::set_config("NURBS ZT MODEL", "Blank", " 3");
  host_test::set_config("NURBS ZT MODEL", "Negative", "-4");
  host_test::set_config("Other", "Rule", "5");
  struct Case {
    const char* key;
    int result, value;
  };
  const Case cases[] = {{"Rule", 1, 2}, {"Enabled", 0, 0}, {"Big", 0, 0}, {"Blank", 0, 0},
                       {"Negative", 1, -4}, {"Missing", 0, 0}};
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(cfg->getInt(c.key, &value, 2), c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  std::thread other([&] { getCfgMgr()->setSection("Other"); });
  other.join();
  int value = 0;
  EXPECT_EQ(cfg->getInt("Rule", &value), 1);
  EXPECT_EQ(value, 2);
}

TEST_F(HostHooks, PathsAndTheCoreInterface) {
  host_test::set_directory(APP_TEMP_DIR, "/tmp/p1");
  IPathConfigMgr* paths = IPathConfigMgr::GetPathConfigMgr();
  EXPECT_STREQ(paths->directory(29).data(), "/tmp/p1");
  EXPECT_EQ(paths->directory(30).Length(), 0);

  ASSERT_NE(GetCOREInterface(), nullptr);
  EXPECT_EQ(GetCOREInterface()->state_query(), 0);
  host_test::set_core_interface_absent(true);
  EXPECT_EQ(GetCOREInterface(), nullptr);
}

TEST_F(HostHooks, CancelAfterPollsIsExactAcrossThreads) {
  host_test::cancel_after_polls(3);
  Interface* core = GetCOREInterface();
  EXPECT_EQ(core->cancel_requested(), 0);
  EXPECT_EQ(core->cancel_requested(), 0);
  EXPECT_EQ(core->cancel_requested(), 1);

  host_test::cancel_after_polls(3);
  std::atomic<int> cancels{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) cancels += GetCOREInterface()->cancel_requested();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(host_test::cancel_polls(), 800);
  EXPECT_EQ(cancels.load(), 798);

  const host_test::ScriptedView view(2);
  EXPECT_EQ(view.abort_requested(), 0);
  EXPECT_EQ(view.abort_requested(), 1);
}

TEST_F(HostHooks, DebugPrintHandsWholeTextsToTheSink) {
  host_test::DebugCapture capture;
  DebugPrint("%s %d\n", "a", 7);
  EXPECT_EQ(capture.text(), "a 7\n");
  EXPECT_EQ(capture.calls(), 1);
  DebugPrint(nullptr);
  EXPECT_EQ(capture.calls(), 1);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) DebugPrint("thread %d line %04d of the test\n", t, i);
    });
  for (auto& t : threads) t.join();
  const std::string text = capture.text();
  int lines = 0;
  for (std::size_t start = 4; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - start, std::string("thread 0 line 0000 of the test").size());
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 4000);
}

TEST_F(HostHooks, DebugCaptureKeepsAtMostItsFirstMebibyte) {
  host_test::DebugCapture capture;
  const std::string line(1000, 'x');
  for (int i = 0; i < 1100; ++i) DebugPrint("%s\n", line.c_str());
  const std::string text = capture.text();
  EXPECT_EQ(text.size(), std::size_t{1} << 20);
  EXPECT_EQ(text.substr(0, 1001), line + "\n");
  EXPECT_EQ(capture.calls(), 1100);
}

TEST_F(HostHooks, MapperAndMaterialOnJobThreads) {
  UVWMapper mapper;
  mapper.tile[0] = 2.0f;
  mapper.offset[0] = 0.5f;
  mapper.flip[0] = 1;
  const UVWMapper copy(mapper);
  const host_test::ScriptedMtl mtl(MTLREQ_DISPLACEMENT, 2, 0.25f);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        int nan = -1;
        const Point3 uvw = copy.TileFlip(copy.MapPoint(Point3(0.25f, 0.5f, 1.0f), Point3(), &nan));
        if (!(uvw == Point3(-1.0f, 0.5f, 1.0f)) || nan != 0) ++wrong;
        if (mtl.requirements(0) != MTLREQ_DISPLACEMENT || mtl.sub_material_count() != 2) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);

  int nan = 0;
  mapper.MapPoint(Point3(NAN, 0.0f, 0.0f), Point3(), &nan);
  EXPECT_EQ(nan, 1);
}

}  // namespace
