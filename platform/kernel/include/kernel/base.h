// Kernel stand-in: the basic scalar types shared by every kernel header.
#pragma once

/// The kernel's boolean: an int holding TRUE (1) or FALSE (0).
using logical = int;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
