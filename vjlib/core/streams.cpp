// Buffered streams: allocation on first use, transfer to and from a FILE
// stream, and the buffer attached to standard output.

#include "core/streams.h"

#include <cstring>
#include <new>

namespace vjlib {

StreamBuffer::StreamBuffer(char* buffer, int size)
    : buffer_size(size), buffer_start(buffer), put_ptr(buffer), get_ptr(buffer), buffer_end(buffer + size) {}

StreamBuffer::~StreamBuffer() { ReleaseBuffer(); }

// Failure is reported as false rather than by an exception, because the allocation uses nothrow. A
// size of 0 or less still allocates one byte, but buffer_end then equals buffer_start, which marks
// a buffer without room.
bool StreamBuffer::AllocateOnFirstUse() {
  if (buffer_start) return true;
  buffer_start = new (std::nothrow) char[buffer_size > 0 ? buffer_size : 1];
  if (!buffer_start) return false;
  put_ptr = get_ptr = buffer_start;
  // Must come before buffer_size is overwritten: the extent is that of the block just allocated,
  // while 10240 applies to the next allocation after a ReleaseBuffer.
  buffer_end = buffer_start + (buffer_size > 0 ? buffer_size : 0);
  buffer_size = 10240;
  heap_buffer = 1;
  return true;
}

void StreamBuffer::ReleaseBuffer() {
  if (heap_buffer) delete[] buffer_start;
  heap_buffer = 0;
  buffer_start = put_ptr = get_ptr = buffer_end = nullptr;
}

int StreamBuffer::Overflow(int ch) {
  if (!AllocateOnFirstUse()) return -1;
  // A ch of -1 carries no character; the answer 255 keeps success distinct from the failure value
  // -1.
  if (ch == -1) return 255;
  if (put_ptr < buffer_end) *put_ptr++ = static_cast<char>(ch);
  return ch & 255;
}

int StreamBuffer::Underflow() { return -1; }

static char* CopyMode(const char* mode) {
  if (!mode) return nullptr;
  char* copy = new char[std::strlen(mode) + 1];
  std::strcpy(copy, mode);
  return copy;
}

FileBuffer::FileBuffer(std::FILE* f, const char* m) : file(f), is_open(f != nullptr), mode(CopyMode(m)) {}

FileBuffer::FileBuffer(std::FILE* f, char* buffer, int size) : StreamBuffer(buffer, size), file(f), is_open(1) {}

FileBuffer::~FileBuffer() { Release(); }

int FileBuffer::Flush() {
  int result = 0;
  const std::size_t pending = static_cast<std::size_t>(put_ptr - buffer_start);
  if (put_ptr > buffer_start) {
    // A short write keeps the bytes not written, so the next flush resumes after the written ones.
    const std::size_t written = std::fwrite(buffer_start, 1, pending, file);
    // If 6 of 10 bytes were written, the other 4 move to the front and put_ptr ends at
    // buffer_start + 4. The ranges may overlap, hence memmove.
    std::memmove(buffer_start, buffer_start + written, pending - written);
    put_ptr = buffer_start + (pending - written);
    get_ptr = buffer_start;
    if (written < pending) result = -1;
  }
  std::fflush(file);
  return result;
}

int FileBuffer::Overflow(int ch) {
  if (has_error || !is_open) return -1;
  if (!AllocateOnFirstUse()) return -1;
  // With room, the pending bytes go to the file and ch starts the emptied buffer; without room, ch
  // goes straight to the file. A failed write sets has_error, which makes later calls fail at
  // once.
  if (buffer_end > buffer_start) {
    const std::size_t pending = static_cast<std::size_t>(put_ptr - buffer_start);
    if (pending && std::fwrite(buffer_start, 1, pending, file) != pending) {
      has_error = 1;
      return -1;
    }
    put_ptr = get_ptr = buffer_start;
    if (ch != -1) *put_ptr++ = static_cast<char>(ch);
  } else if (ch != -1 && std::putc(ch, file) != (ch & 255)) {
    has_error = 1;
    return -1;
  }
  return ch & 255;
}

int FileBuffer::Underflow() {
  if (has_error || !is_open) return -1;
  if (!AllocateOnFirstUse()) return -1;
  const std::size_t size = static_cast<std::size_t>(buffer_end - buffer_start);
  const std::size_t got = std::fread(buffer_start, 1, size, file);
  // A short last block is no error; only a failed read is.
  if (got < size && std::ferror(file)) has_error = 1;
  if (got == 0) return -1;
  get_ptr = buffer_start;
  put_ptr = buffer_start + got;
  // The byte is returned without advancing get_ptr; the unsigned cast makes 0xFF come back as 255,
  // not as the end value -1.
  return static_cast<unsigned char>(*get_ptr);
}

void FileBuffer::Release() {
  // Underflow leaves put_ptr behind the bytes it read, so flushing a stream opened for reading
  // would write them back. Flushing must precede fclose and ReleaseBuffer, as it needs both the
  // file and the buffer.
  if (mode && std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0 && is_open) Flush();
  if (is_open && file != stdout) std::fclose(file);
  ReleaseBuffer();
  is_open = 0;
  delete[] mode;
  mode = nullptr;
}

VjStream& FlushStream(VjStream& stream) {
  if (stream.buffer && stream.buffer->is_open) stream.buffer->Flush();
  return stream;
}

// Static storage outlives StdoutBuffer and is not freed by it.
static char stdoutStorage[10240];
FileBuffer StdoutBuffer(stdout, stdoutStorage, sizeof stdoutStorage);

}  // namespace vjlib
