// The single instance's names on Windows: the mutex `mtx_running_zobrin`,
// and the guard beside it in a private namespace bound to the
// Administrators group, which a program without those rights can neither
// make nor open.
#include <windows.h>

#include <aclapi.h>

#include "app/startup_win.h"
#include "win/security_win.h"
#include "win/unique_handle_win.h"
#include "win/win_text_win.h"

namespace {

// Owned by the Administrators group, and only Administrators and SYSTEM
// may open it, so that the owner check of a later start does not hang on
// the token's defaults (an elevated token's owner is Administrators; a
// program without those rights cannot name them as owner).
constexpr const wchar_t* kInstanceSddl = L"O:BAD:P(A;;GA;;;BA)(A;;GA;;;SY)";
constexpr const wchar_t* kNamespaceSddl = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";
constexpr const wchar_t* kNamespaceName = L"ZOBRIN";
// Where the system has no private namespaces (Wine): a second plain name,
// checked by its owner as the first is.
constexpr const wchar_t* kGuardFallbackName = L"mtx_running_zobrin_guard";

ObjectOwner ownerOf(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD error =
      ::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &raw);
  const unique_security_descriptor sd(raw);
  if (error != ERROR_SUCCESS) return ObjectOwner::unreadable;
  // Wine gives an object made without a descriptor no owner at all.
  if (owner == nullptr || !::IsValidSid(owner)) return ObjectOwner::other;
  if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) return ObjectOwner::administrators;
  if (::IsWellKnownSid(owner, WinLocalSystemSid)) return ObjectOwner::system;
  return ObjectOwner::other;
}

// Makes the mutex of that name, or finds who has the name. The handle of
// one this process made is kept in `held` for the life of the process.
MutexFound takeMutex(const std::wstring& name, unique_kernel_handle& held) {
  const unique_security_descriptor sd = securityDescriptorFromSddl(kInstanceSddl);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  unique_kernel_handle mutex(::CreateMutexW(sd ? &attributes : nullptr, FALSE, name.c_str()));
  const DWORD error = ::GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    held = std::move(mutex);
    return MutexFound::none;
  }
  if (mutex) return mutexFound(true, ownerOf(mutex.get()));
  // Refused (a descriptor that shuts Administrators out, or another kind
  // of object of that name): not a mutex of 하로비's, which always lets
  // Administrators in. Asked once more only for its owner.
  const unique_kernel_handle other(::OpenMutexW(READ_CONTROL, FALSE, name.c_str()));
  return mutexFound(true, other ? ownerOf(other.get()) : ObjectOwner::unreadable);
}

void closeNamespace(HANDLE space) { ::ClosePrivateNamespace(space, 0); }
void deleteBoundary(HANDLE boundary) { ::DeleteBoundaryDescriptor(boundary); }

}  // namespace

MutexFound WinProcessEnvironment::takeInstanceMutex() {
  // Never closed: the mutex lives exactly as long as the process.
  static unique_kernel_handle mutex;
  return takeMutex(widen(kInstanceMutexName), mutex);
}

MutexFound WinProcessEnvironment::takeInstanceGuard() {
  static unique_kernel_handle mutex;
  // The namespace is kept open as long as its mutex.
  static unique_handle<NullInvalidTraits<HANDLE, &closeNamespace>> space;

  const std::wstring guarded = std::wstring(kNamespaceName) + L"\\" + widen(kInstanceMutexName);
  // The namespace is opened once in a process.
  if (space) return takeMutex(guarded, mutex);

  using unique_boundary = unique_handle<NullInvalidTraits<HANDLE, &deleteBoundary>>;
  unique_boundary boundary(::CreateBoundaryDescriptorW(kNamespaceName, 0));
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!boundary || !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
    return takeMutex(kGuardFallbackName, mutex);
  }
  HANDLE raw = boundary.release();
  const BOOL added = ::AddSIDToBoundaryDescriptor(&raw, administrators);
  boundary.reset(raw);
  if (!added) return takeMutex(kGuardFallbackName, mutex);

  const unique_security_descriptor sd = securityDescriptorFromSddl(kNamespaceSddl);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.get(), FALSE};
  HANDLE made = ::CreatePrivateNamespaceW(sd ? &attributes : nullptr, boundary.get(), kNamespaceName);
  if (made == nullptr) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED) {
      return takeMutex(kGuardFallbackName, mutex);
    }
    // Another elevated program made it first, a running 하로비 for one.
    made = ::OpenPrivateNamespaceW(boundary.get(), kNamespaceName);
    if (made == nullptr) return MutexFound::squatter;
  }
  space.reset(made);
  return takeMutex(guarded, mutex);
}

std::optional<std::uint32_t> WinProcessEnvironment::sessionId() {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return std::nullopt;
  return session;
}
