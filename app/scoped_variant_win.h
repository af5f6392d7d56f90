#pragma once

#include <windows.h>
// oleauto.h builds on the declarations of windows.h.
#include <oleauto.h>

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
