#include <gtest/gtest.h>

#include <cstring>

#include "host/host_test_hooks.h"

namespace {
using host_test::MemoryLoad;
using host_test::MemorySave;

std::vector<std::uint8_t> two_chunks() {
  MemorySave save;
  std::int32_t i = 2;
  double d = 1.5;
  std::uint32_t n = 0;
  save.BeginChunk(1000);
  save.Write(&i, sizeof i, &n);
  save.EndChunk();
  save.BeginChunk(1001);
  save.Write(&d, sizeof d, &n);
  save.EndChunk();
  return save.bytes();
}

TEST(MemoryStreams, ChunksReadBackThenTheEnd) {
  MemoryLoad load(two_chunks());
  std::int32_t i = 0;
  double d = 0;
  std::uint32_t got = 0;
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), 1000);
  EXPECT_EQ(load.Read(&i, sizeof i, &got), IO_OK);
  load.CloseChunk();
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), 1001);
  EXPECT_EQ(load.Read(&d, sizeof d, &got), IO_OK);
  load.CloseChunk();
  EXPECT_EQ(i, 2);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(load.OpenChunk(), IO_END);
}

TEST(MemoryStreams, InjectedWriteFailureIsRecorded) {
  MemorySave save;
  save.fail_write(2);
  std::int32_t v = 1;
  std::uint32_t n = 0;
  save.BeginChunk(7);
  IOResult r = IO_OK;
  for (int i = 0; i < 3 && r == IO_OK; ++i) r = save.Write(&v, 4, &n);
  save.EndChunk();
  EXPECT_EQ(r, IO_ERROR);
  EXPECT_EQ(n, 0u);
  const std::vector<std::string> expected = {"begin 7", "write 4", "write 4 failed", "end"};
  EXPECT_EQ(save.calls(), expected);
}

TEST(MemoryStreams, ReadFaultsNeverPassTheData) {
  // 8 bytes asked of a 6-byte chunk: 6 copied, IO_ERROR.
  MemorySave six;
  const char text[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  std::uint32_t n = 0;
  six.BeginChunk(5);
  six.Write(text, 6, &n);
  six.EndChunk();
  MemoryLoad load(six.bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  char buffer[8] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(load.Read(buffer, 8, &got), IO_ERROR);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::memcmp(buffer, text, 6), 0);

  struct Case {
    const char* name;
    void (*inject)(MemoryLoad&);
    IOResult open;
  };
  const Case cases[] = {
      {"100 announced, 10 left", [](MemoryLoad& l) { l.inject_length(100); }, IO_ERROR},
      {"cut inside the header", [](MemoryLoad& l) { l.cut_at(3); }, IO_ERROR},
      {"cut inside the data", [](MemoryLoad& l) { l.cut_at(8); }, IO_ERROR},
      {"end", [](MemoryLoad& l) { l.inject_end(); }, IO_END},
  };
  for (const Case& c : cases) {
    MemoryLoad faulty(two_chunks());
    c.inject(faulty);
    EXPECT_EQ(faulty.OpenChunk(), c.open) << c.name;
  }
  MemoryLoad outside(two_chunks());
  got = 7;
  EXPECT_EQ(outside.Read(buffer, 2, &got), IO_ERROR);  // no chunk open: the header is no data
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(outside.OpenChunk(), IO_OK);
  EXPECT_EQ(outside.CurChunkID(), 1000);

  MemoryLoad renamed(two_chunks());
  renamed.inject_chunk_id(4242);
  ASSERT_EQ(renamed.OpenChunk(), IO_OK);
  EXPECT_EQ(renamed.CurChunkID(), 4242);
}

}  // namespace
