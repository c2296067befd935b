// The storage shapes shared by the Kv classes that save themselves in the
// host's scene file.
#pragma once

#include <cstdint>

#include "host/storage.h"

/// Saves one chunk holding a single 32-bit value: begins chunk `id`, writes
/// the 4 bytes, ends the chunk whatever the write gave. Result: the write's
/// result; 2 for a null stream.
IOResult KvSaveIntChunk(ISave* save, std::uint16_t id, std::int32_t value);

/// Loads a chunk saved by KvSaveIntChunk. Opens the next chunk (its failure
/// is returned at once, nothing closed); a chunk of another id gives 2; a
/// read that does not deliver all 4 bytes gives its failure. `value` is
/// written only when the whole read succeeded. Result: 0 or the failure; 2
/// for a null stream (value unchanged).
IOResult KvLoadIntChunk(ILoad* load, std::uint16_t id, std::int32_t& value);
