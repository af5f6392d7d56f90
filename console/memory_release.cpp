/*
 * Trims the heap with each platform's own call; elsewhere nothing.
 */
#include "console/memory_release.h"

#include <malloc.h>

void releaseFreeMemory() {
#if defined(_WIN32)
  _heapmin();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}
