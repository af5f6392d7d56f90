#pragma once

// Owners for COM interface pointers.

#include <windows.h>

#include "win/unique_handle_win.h"

template <class T>
struct ComTraits {
  using pointer = T*;
  static pointer invalid() { return nullptr; }
  static bool valid(pointer p) { return p != nullptr; }
  static void close(pointer p) { p->Release(); }
};
template <class T>
using com_ptr = unique_handle<ComTraits<T>>;
