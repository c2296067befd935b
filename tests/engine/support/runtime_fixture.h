// Test support of the engine tests: the runtime frame for the test thread
// and a capture of the engine's message lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/msg.h"
#include "runtime/threadstate.h"

/// Gives the test thread a ThreadState (host 0) and starts the memory manager,
/// the symbol tables and the LIB context area, once per process; no message
/// layer. Sleeps of the runtime are skipped and the default log goes to a
/// private temporary directory.
class RuntimeFixture : public ::testing::Test {
 public:
  /// Sets up the process and the calling thread (also for helper threads).
  static void AttachThread();
  /// Frees the calling thread's state made by AttachThread.
  static void DetachThread();
  /// The private temporary directory of this test process.
  static const std::string& TempDir();

 protected:
  void SetUp() override { AttachThread(); }
};

/// One captured line.
struct CapturedMessage {
  int level;
  int number;
  std::string text;
  std::string line;
};

/// Installs a handler that collects every line and sets the verbosity to -1;
/// the destructor removes the handler and restores the verbosity.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::vector<CapturedMessage>& messages() const { return messages_; }
  /// Lines of the level.
  std::vector<CapturedMessage> at(int level) const;
  /// True when a line of the level and number was captured.
  bool has(int level, int number) const;
  /// True when a line of the level with message code `code` (the number's
  /// last three digits) was captured, whatever module raised it.
  bool has_code(int level, int code) const;
  /// Number of lines whose text contains `part`.
  int count(const std::string& part) const;
  /// True when a line's text contains `part`.
  bool contains(const std::string& part) const;
  void clear() { messages_.clear(); }

 private:
  static int Handler(int level, const char* line, const char* text, int number);
  std::vector<CapturedMessage> messages_;
  int saved_verbosity_;
  MessageCapture* previous_;
};
