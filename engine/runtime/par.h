// Abort handling and the parallel layer (module PAR): one abort status per
// transaction, the abort callbacks polled at most once a second, and the
// start and stop of the message layer with its network thread.
#pragma once

#include <cstdint>

/// An abort callback: nonzero asks for an abort.
using ParAbortCallback = int (*)();

/// Applies `change` to the transaction's status: 0 clears, positive ORs,
/// negative ANDs, 4 only broadcasts. A change of the value is broadcast.
void zt_par_abort(int change);

/// Stores `callback` for the current transaction, or globally outside one.
void zt_par_register_abortcallback(ParAbortCallback callback);

/// The transaction's abort status; while it is 0 the callbacks are polled,
/// at most once per wall-clock second for the whole process.
int zt_par_aborted();

/// Starts the message layer and, on the master, its network thread.
/// Result: 1 when both came up, else 0.
int par_init(int no_handlers);

/// Broadcasts status 4, stops the network thread and ends the message layer.
void par_exit();

/// The banner "par:\tversion 3.0".
const char* par_version();

/// Posts `call(argument)` to run on the network thread. Result: 1 when sent.
int par_post_call(void (*call)(void*), void* argument);
