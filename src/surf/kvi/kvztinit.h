// The bridge's worker and the engine's life on it. KvI's entry points
// (kvi.h) run on host threads; everything here runs on the worker unless
// noted.
#pragma once

/// 1 when the waiting host thread asked to abort the request (any thread).
int GaplibAbortCallback();

/// The worker's thread procedure: start-up, requests, shutdown.
void GaplibThreadProc(void* unused);

/// The worker's side of the request in the request record.
void RunGaplibRequest();

/// The engine's start-up on the worker: locks, engine library, messages,
/// built-in shaders, the options "opt" and the once-per-life setup.
void GaplibThreadInit();

/// Sets the engine features and module handle once per engine life.
/// Result: 1.
int GaplibSetupOnce();

/// Registers the built-in shaders and declares "Jbq_dispmap" with its
/// default call.
void RegisterGaplibShaders();

/// The engine's shutdown on the worker; the worker's last step.
void GaplibThreadShutdown();

/// The engine's line handler: writes the whole line to the debug output.
int GaplibMessageHandler(int level, const char* line, const char* text, int number);

/// The scene API's error callback: debug line and message box (text may be
/// null). Result: the box's answer.
int GaplibErrorCallback(const char* text, int number);

/// The scene API's warning callback: as the error callback. Result: 0.
int GaplibWarningCallback(const char* text, int number);

/// The memory manager's handler while memory is short: prints.
void GaplibMemoryHandler();
