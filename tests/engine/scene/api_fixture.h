// Test support of the scene-API tests: the database, the scene layer, the
// shader registry and the API with one world, and a log of what reached
// the API's callbacks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/scene/scene_fixture.h"
#include "scene/apiint.h"

/// One message or element change that reached a callback.
struct ApiEvent {
  char kind;  ///< 'e' error, 'w' warning, or the change code of the element callback
  int number;
  std::string text;
  Tag tag;
};

/// Starts LINK, API and the world areas on top of SceneFixture and installs
/// callbacks that log into `events`; stops them again after the test.
class ApiFixture : public SceneFixture {
 public:
  /// A fresh engine-heap copy for a call that takes its strings over.
  static char* S(const char* text);

 protected:
  void SetUp() override;
  void TearDown() override;
  /// Makes the world, session and transaction areas again, for modules
  /// that registered theirs after SetUp.
  static void remake_areas();

  /// The logged messages of one kind ('e', 'w').
  std::vector<ApiEvent> messages(char kind) const;
  /// Whether a message of that kind and number arrived.
  bool has(char kind, int number) const;
  /// An object element named `name` (made through the scene layer).
  static Tag make_object(const char* name);
  /// A copy of a function's parameter block.
  static std::vector<std::uint8_t> block_of(Tag function);
  /// The value at `offset` of a block (zero past its end).
  template <typename T>
  static T at(const std::vector<std::uint8_t>& block, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= block.size()) std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
  }
  /// The element's reference count.
  static int refs(Tag tag) { return scene_refcount(tag); }

  static std::vector<ApiEvent> events;

 private:
  static int on_error(const char* text, int number);
  static int on_warning(const char* text, int number);
  static void on_notify(const char* name, Tag tag, Tag argument, int change);
};
