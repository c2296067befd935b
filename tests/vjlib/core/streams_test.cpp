// Buffered streams over FILE streams: writes, short writes, reads of a last
// partial block, and release by mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/streams.h"

using namespace vjlib;

namespace {

std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

// A sink that accepts at most `room` bytes until more room is given.
struct Sink {
  std::string data;
  size_t room;
};

ssize_t SinkWrite(void* cookie, const char* buf, size_t n) {
  Sink& s = *static_cast<Sink*>(cookie);
  const size_t k = n < s.room ? n : s.room;
  s.data.append(buf, k);
  s.room -= k;
  return k == 0 ? -1 : static_cast<ssize_t>(k);
}

std::FILE* OpenSink(Sink& s) {
  cookie_io_functions_t io{};
  io.write = SinkWrite;
  std::FILE* f = fopencookie(&s, "w", io);
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

TEST(StreamBuffer, AllocatesOnFirstUseAndDropsBeyondTheEnd) {
  StreamBuffer b;
  EXPECT_EQ(b.Overflow('A' + 256), 'A');
  ASSERT_NE(b.buffer_start, nullptr);
  EXPECT_EQ(b.buffer_end - b.buffer_start, 10240);
  EXPECT_EQ(b.heap_buffer, 1);
  EXPECT_EQ(b.buffer_start[0], 'A');
  EXPECT_EQ(b.Overflow(-1), 255);
  EXPECT_EQ(b.Underflow(), -1);
  b.put_ptr = b.buffer_end;
  EXPECT_EQ(b.Overflow('x'), 'x');  // full: dropped
  EXPECT_EQ(b.put_ptr, b.buffer_end);
}

TEST(FileBuffer, WritesBufferedBytesAndResumesAfterAShortWrite) {
  std::FILE* f = std::tmpfile();
  {
    FileBuffer fb(f, "w+");
    for (const char c : std::string("hello")) fb.Overflow(c);
    EXPECT_EQ(fb.Overflow(-1), 255);  // writes the 5 bytes, buffers nothing
    EXPECT_EQ(Contents(f), "hello");
    EXPECT_EQ(fb.put_ptr, fb.buffer_start);
    fb.Overflow('!');
    fb.Release();  // mode "w+": the pending byte is written, the file closed
    EXPECT_EQ(fb.is_open, 0);
  }

  Sink sink{"", 3};
  FileBuffer fb(OpenSink(sink), "w");
  fb.Overflow(-1);  // allocates the buffer, writes nothing
  for (const char c : std::string("abcde")) *fb.put_ptr++ = c;
  VjStream stream{&fb};
  FlushStream(stream);
  EXPECT_EQ(sink.data, "abc");
  EXPECT_EQ(std::string(fb.buffer_start, fb.put_ptr), "de");  // written bytes are not kept
  std::clearerr(fb.file);
  sink.room = 100;
  FlushStream(stream);
  EXPECT_EQ(sink.data, "abcde");
  EXPECT_EQ(fb.put_ptr, fb.buffer_start);
}

TEST(FileBuffer, ReadsALastPartialBlockAndEndsAtTheEnd) {
  std::FILE* f = std::tmpfile();
  std::fputs("0123456789", f);
  std::rewind(f);
  FileBuffer fb(f, "r");
  fb.buffer_size = 4;
  EXPECT_EQ(fb.Underflow(), '0');
  EXPECT_EQ(fb.Underflow(), '4');
  EXPECT_EQ(fb.Underflow(), '8');  // a short last block is no error
  EXPECT_EQ(fb.put_ptr - fb.get_ptr, 2);
  EXPECT_EQ(fb.has_error, 0);
  EXPECT_EQ(fb.Underflow(), -1);
  fb.has_error = 1;
  std::rewind(f);
  EXPECT_EQ(fb.Underflow(), -1);
  EXPECT_EQ(fb.Overflow('a'), -1);
}

TEST(FileBuffer, ReleaseByModeAndStandardOutput) {
  std::FILE* f = std::tmpfile();
  std::fputs("data", f);
  std::rewind(f);
  {
    FileBuffer reader(f, "r");
    reader.Underflow();
  }  // released: nothing written, the file closed (ASan reports a leak otherwise)
  EXPECT_EQ(StdoutBuffer.file, stdout);
  EXPECT_EQ(StdoutBuffer.mode, nullptr);
  EXPECT_EQ(StdoutBuffer.heap_buffer, 0);
  EXPECT_EQ(StdoutBuffer.buffer_end - StdoutBuffer.buffer_start, 10240);
  EXPECT_EQ(StdoutBuffer.put_ptr, StdoutBuffer.buffer_start);
}
