// Symbol visibility of the library's public API.
//
// The library is built with hidden visibility; only declarations marked
// KVOC_API (classes, functions, data) are exported from the shared library.
// KVOC_EXTERN_C marks the exported C functions that a host looks up by name.
#pragma once

#define KVOC_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define KVOC_EXTERN_C extern "C" KVOC_API
#else
#define KVOC_EXTERN_C KVOC_API
#endif
