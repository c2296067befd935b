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

TEST(MemoryStreams, ShortReadsAndCutStreamsFailWithoutReadingPastTheEnd) {
  MemoryLoad load(two_chunks());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  std::uint8_t buffer[8];
  std::uint32_t got = 0;
  EXPECT_EQ(load.Read(buffer, 8, &got), IO_ERROR);
  EXPECT_EQ(got, 4u);

  auto bytes = two_chunks();
  bytes.resize(8);  // the first chunk announces 4 bytes, 2 remain
  MemoryLoad cut(bytes);
  EXPECT_EQ(cut.OpenChunk(), IO_ERROR);
}

TEST(MemoryStreams, InjectedWriteFailure) {
  MemorySave save;
  save.fail_write(2);
  std::int32_t v = 1;
  std::uint32_t n = 0;
  save.BeginChunk(1);
  EXPECT_EQ(save.Write(&v, 4, &n), IO_OK);
  EXPECT_EQ(save.Write(&v, 4, &n), IO_ERROR);
  EXPECT_EQ(save.Write(&v, 4, &n), IO_OK);
  save.EndChunk();
  EXPECT_EQ(save.bytes().size(), 6u + 8u);
}

}  // namespace
