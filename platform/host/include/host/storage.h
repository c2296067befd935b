// Host SDK: the scene-file streams through which objects store themselves.
//
// A stored object is a sequence of chunks, each with a 16-bit id and raw
// bytes. Numbers are stored little-endian.
//
// Names the library calls: IOResult, IO_OK, IO_ERROR, ISave, ILoad, BeginChunk,
// EndChunk, Write, OpenChunk, CurChunkID, Read, CloseChunk.
// Names of this layer: IO_END (no further chunk).
#pragma once

#include <cstdint>

using IOResult = int;
inline constexpr IOResult IO_OK = 0;     ///< success
inline constexpr IOResult IO_END = 1;    ///< no further chunk (ours)
inline constexpr IOResult IO_ERROR = 2;  ///< error

/// Writing side of a scene-file stream.
class ISave {
 public:
  virtual ~ISave() = default;
  /// Opens a chunk with the given id; chunks nest.
  virtual void BeginChunk(std::uint16_t id) = 0;
  /// Closes the chunk begun last.
  virtual void EndChunk() = 0;
  /// Writes n bytes from p; out: the count written. Result: IO_OK when all
  /// bytes were written, else IO_ERROR.
  virtual IOResult Write(const void* p, std::uint32_t n, std::uint32_t* written) = 0;
};

/// Reading side of a scene-file stream.
class ILoad {
 public:
  virtual ~ILoad() = default;
  /// Opens the next chunk at the current level. Result: IO_OK, IO_END when
  /// there is no further chunk, IO_ERROR when the stream is bad.
  virtual IOResult OpenChunk() = 0;
  /// The id of the chunk opened last.
  virtual std::uint16_t CurChunkID() = 0;
  /// Closes the chunk opened last, skipping what was not read.
  virtual IOResult CloseChunk() = 0;
  /// Reads n bytes of the open chunk into p; out: the count read. Result:
  /// IO_OK when all n were read, else IO_ERROR (what the chunk held is copied).
  virtual IOResult Read(void* p, std::uint32_t n, std::uint32_t* got) = 0;
};
