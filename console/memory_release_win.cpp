#include "console/memory_release.h"

#include <malloc.h>

// The C runtime's heap, which the program's allocations come from.
void releaseFreeMemory() { _heapmin(); }
