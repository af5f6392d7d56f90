#include "console/memory_release.h"

#include <malloc.h>

// glibc's: the native build's C library.
void releaseFreeMemory() { malloc_trim(0); }
