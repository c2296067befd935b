// Host SDK: the core interface, path configuration and configuration.
//
// All of it may be called from any thread.
//
// Names the library calls: Interface, GetCOREInterface, IPathConfigMgr,
// IPathConfigMgr::GetPathConfigMgr, getCfgMgr, ConfigManager, setSection,
// keyExists, getInt.
// Names of this layer: cancel_requested, state_query, directory.
#pragma once

#include "host/cstr.h"

/// The host's core interface.
class Interface {
 public:
  /// Nonzero when the user asked to cancel.
  int cancel_requested();
  /// The host's state query: 0.
  int state_query();
};

/// The core interface; null when the host has none.
Interface* GetCOREInterface();

/// Directory number of the host's temporary files.
inline constexpr int APP_TEMP_DIR = 29;

/// The host's directories by number.
class IPathConfigMgr {
 public:
  /// The path configuration.
  static IPathConfigMgr* GetPathConfigMgr();
  /// Directory `id`; empty when unset.
  CStr directory(int id);
};

/// The host's configuration: string values by section and key.
class ConfigManager {
 public:
  /// Selects the section for this thread's later calls.
  void setSection(const char* section);
  /// 1 when the key exists in this thread's section (type ignored).
  int keyExists(const char* key, int type = 1);
  /// Reads a whole decimal int into *value: 1; otherwise (no key, not a
  /// whole int) 0 and *value unchanged. The type is ignored.
  int getInt(const char* key, int* value, int type = 2);
};

/// The configuration.
ConfigManager* getCfgMgr();
