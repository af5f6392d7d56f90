#pragma once

// Hands the heap's free memory back to the operating system, so that a
// large reply does not leave the program's working set grown.
void releaseFreeMemory();
