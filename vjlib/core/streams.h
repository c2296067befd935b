// A small buffered byte stream of the library and its connection to a
// standard-library FILE stream, with the buffer attached to standard output.
#pragma once

#include <cstdio>

namespace vjlib {

/// A byte buffer with put and get positions, allocated on first use.
class StreamBuffer {
 public:
  char heap_buffer = 0;            ///< the buffer was allocated here and is freed here
  int buffer_size = 10240;         ///< size to allocate on first use
  char* buffer_start = nullptr;    ///< start of the buffer; null until allocated
  char* put_ptr = nullptr;         ///< next byte to write; when reading, the end of the bytes read
  char* get_ptr = nullptr;         ///< next byte to read
  char* buffer_end = nullptr;      ///< end of the buffer

  /// No buffer yet (buffer_size 10240).
  StreamBuffer() = default;
  /// Starts on the caller's buffer of size bytes (not freed here).
  StreamBuffer(char* buffer, int size);
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;
  /// Frees a heap buffer.
  virtual ~StreamBuffer();

  /// Stores ch (when the buffer has room; a full buffer drops it). ch = -1
  /// stores nothing and gives 255. Result: ch & 255, or -1 when the buffer
  /// cannot be allocated.
  virtual int Overflow(int ch);
  /// Nothing to read here. Result: -1.
  virtual int Underflow();

 protected:
  /// Allocates buffer_size bytes when there is no buffer yet. Result: false when that fails.
  bool AllocateOnFirstUse();
  /// Frees a heap buffer and clears every position.
  void ReleaseBuffer();
};

/// A StreamBuffer that writes to and reads from a FILE stream.
class FileBuffer : public StreamBuffer {
 public:
  std::FILE* file = nullptr;  ///< the file stream
  char is_open = 0;           ///< the file is open
  char has_error = 0;         ///< a transfer failed; every later transfer fails
  char* mode = nullptr;       ///< heap copy of the open mode; null for StdoutBuffer

  /// Attached to the open file, opened with mode (copied; null: none), with
  /// a buffer allocated on first use.
  FileBuffer(std::FILE* file, const char* mode);
  /// Attached to file with the caller's buffer of size bytes and no mode.
  FileBuffer(std::FILE* file, char* buffer, int size);
  /// Release().
  ~FileBuffer() override;

  /// Writes the buffered bytes with one fwrite and empties the buffer, then
  /// buffers ch (ch = -1: nothing); without a buffer size ch goes out by putc.
  /// Result: ch & 255, or -1 on a failed write, an error or a closed file.
  int Overflow(int ch) override;
  /// Reads up to the buffer's size with one fread. Result: the first byte
  /// read, or -1 at the end of the file, on an error or a closed file.
  int Underflow() override;
  /// Writes pending bytes unless the mode is "r" or "rb", closes the file
  /// unless it is standard output, frees the buffer and the mode copy.
  void Release();
  /// Writes the buffered bytes with one fwrite, keeps the ones not written
  /// at the buffer's start, and flushes the file. Result: 0, -1 when not all
  /// bytes were written.
  int Flush();
};

/// A stream of the library: its first member is its FileBuffer.
struct VjStream {
  FileBuffer* buffer;  ///< the stream's buffer
};

/// Writes the stream's buffered bytes out and flushes its file. Result: stream.
VjStream& FlushStream(VjStream& stream);

/// The buffer attached to standard output from load to unload (a static
/// buffer of 10240 bytes, no mode). Nothing in the library writes to it.
extern FileBuffer StdoutBuffer;

}  // namespace vjlib
