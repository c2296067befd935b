// printf conversions of the Windows runtime that the library's names use.
//
// Names of this layer: OS_FMT_ID (the runtime's "%Id": a pointer-width
// signed decimal, argument std::intptr_t) and OS_FMT_IP (its "%Ip": the
// pointer's value as zero-padded upper-case hexadecimal digits without
// "0x", argument std::uintptr_t).
#pragma once

#include <cinttypes>
#include <cstdint>

#define OS_FMT_ID "%" PRIdPTR
#define OS_FMT_IP "%0" OS_FMT_PTR_DIGITS PRIXPTR
#if UINTPTR_MAX > 0xFFFFFFFFu
#define OS_FMT_PTR_DIGITS "16"
#else
#define OS_FMT_PTR_DIGITS "8"
#endif
