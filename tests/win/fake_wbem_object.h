#pragma once

// A WMI object for the delivery tests: properties from a table, a property
// that fails on request, and a reference count that the test reads. It
// does not delete itself; the test owns it and checks that every reference
// it handed out came back.

#include <windows.h>
// wbemidl.h builds on the COM declarations of windows.h.
#include <oleauto.h>
#include <wbemidl.h>

#include <map>
#include <string>

class FakeWbemObject final : public IWbemClassObject, public IDispatch {
 public:
  FakeWbemObject() = default;
  FakeWbemObject(const FakeWbemObject&) = delete;
  FakeWbemObject& operator=(const FakeWbemObject&) = delete;
  ~FakeWbemObject() {
    for (auto& [name, value] : properties_) ::VariantClear(&value);
  }

  // A process as the target instance of an event, without a command line.
  static void makeProcess(FakeWbemObject& target, LONG processId, const wchar_t* name = L"chrome.exe") {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocString(name);
    target.set(L"Name", v);
    ::VariantClear(&v);
    v.vt = VT_I4;
    v.lVal = processId;
    target.set(L"ProcessID", v);
  }
  // The process's CommandLine; null gives VT_NULL, as WMI answers for a
  // process whose command line it cannot read.
  void setCommandLine(const wchar_t* commandLine) {
    VARIANT v;
    v.vt = VT_NULL;
    if (commandLine) {
      v.vt = VT_BSTR;
      v.bstrVal = ::SysAllocString(commandLine);
    }
    set(L"CommandLine", v);
    ::VariantClear(&v);
  }

  // Takes a copy, with its own reference to an object held.
  void set(const std::wstring& name, const VARIANT& value) {
    VARIANT& slot = properties_[name];  // a new slot starts as VT_EMPTY
    ::VariantClear(&slot);
    ::VariantCopy(&slot, const_cast<VARIANT*>(&value));
  }
  // VariantCopy takes the property's own reference to the object.
  void holdObject(const std::wstring& name, IUnknown* object) {
    VARIANT v;
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    set(name, v);
  }
  void holdDispatch(const std::wstring& name, FakeWbemObject* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = static_cast<IDispatch*>(object);
    set(name, v);
  }
  void failGet(const std::wstring& name) { failing_[name] = WBEM_E_NOT_FOUND; }
  // The CIM type that Get gives for the property (CIM_EMPTY by default).
  void setType(const std::wstring& name, CIMTYPE type) { types_[name] = type; }
  // Refuses IWbemClassObject, as an object of another kind would.
  void refuseClassObject() { classObject_ = false; }

  LONG references() const { return references_; }
  IWbemClassObject* asClassObject() { return this; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || (iid == IID_IWbemClassObject && classObject_)) {
      *object = static_cast<IWbemClassObject*>(this);
    } else if (iid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(::InterlockedDecrement(&references_)); }

  // IWbemClassObject
  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    if (!name || !value) return WBEM_E_INVALID_PARAMETER;
    if (const auto f = failing_.find(name); f != failing_.end()) return f->second;
    const auto p = properties_.find(name);
    if (p == properties_.end()) return WBEM_E_NOT_FOUND;
    ::VariantInit(value);
    if (FAILED(::VariantCopy(value, &p->second))) return WBEM_E_FAILED;
    if (type) {
      const auto t = types_.find(name);
      *type = t == types_.end() ? static_cast<CIMTYPE>(CIM_EMPTY) : t->second;
    }
    if (flavor) *flavor = 0;
    return WBEM_S_NO_ERROR;
  }
  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

  // IDispatch, only so that the object can travel as VT_DISPATCH.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  LONG references_ = 1;  // the test's own
  bool classObject_ = true;
  std::map<std::wstring, VARIANT> properties_;
  std::map<std::wstring, HRESULT> failing_;
  std::map<std::wstring, CIMTYPE> types_;
};
