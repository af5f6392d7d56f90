#pragma once

// Owners for the OLE automation values that COM and WMI calls hand over.

#include <windows.h>
// oleauto.h builds on the declarations of windows.h.
#include <oleauto.h>

#include "win/unique_handle_win.h"

// A BSTR, freed when it goes.
using unique_bstr = unique_handle<NullInvalidTraits<BSTR, &::SysFreeString>>;

// A VARIANT that is cleared when it goes, whatever it came to hold.
class ScopedVariant {
 public:
  ScopedVariant() { ::VariantInit(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { ::VariantClear(&value_); }

  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }

 private:
  VARIANT value_;
};
