// Database-host library stand-in: it owns the process's kernel and counts
// the modules that use it.
//
// Names the library calls: HvxHostAddReference, HvxHostRemoveReference,
// HvxHostAcisStart, HvxHostAcisStop.
// Names of this layer: hvx_reference_count, hvx_set_call_observer.
#pragma once

/// Counts one more user module. Result: the new count.
int HvxHostAddReference();
/// Counts one user module less (never below 0). Result: the new count.
int HvxHostRemoveReference();
/// Starts the kernel. Result: nonzero when the kernel runs afterwards.
int HvxHostAcisStart();
/// Stops the kernel.
void HvxHostAcisStop();

/// The current use count.
int hvx_reference_count();
/// Receives the name of every call above (tests record their order); null
/// stops it.
void hvx_set_call_observer(void (*observer)(const char* call));
