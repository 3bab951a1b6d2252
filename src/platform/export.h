// Symbol visibility of the library's public API.
//
// The library is built with hidden visibility; only declarations marked
// KVOC_API (classes, functions, data) are exported from the shared library,
// with every member of a marked class unless the member is marked KVOC_HIDDEN.
// KVOC_EXTERN_C marks the exported C functions that a host looks up by name.
#pragma once

#define KVOC_API __attribute__((visibility("default")))
// Keeps one member of a KVOC_API class out of the exports: a member template
// defined in its header, which each module instantiates for itself.
#define KVOC_HIDDEN __attribute__((visibility("hidden")))

#ifdef __cplusplus
#define KVOC_EXTERN_C extern "C" KVOC_API
#else
#define KVOC_EXTERN_C KVOC_API
#endif
