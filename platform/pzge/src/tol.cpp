/*
 * Defines the one static tolerance object of the context, default constructed.
 */
#include "pzge/tol.h"

PzGeTol PzGeContext::gTol;
