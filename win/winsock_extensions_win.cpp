// AcceptEx and GetAcceptExSockaddrs for Boost.Asio's accepts, taken from
// the socket's own provider instead of the import library of mswsock.dll.
//
// mswsock.dll is not one of Windows' known libraries, so an executable that
// imports it takes a mswsock.dll from its own folder first, before the one
// in the system folder. Winsock hands out its extension functions through
// WSAIoctl (SIO_GET_EXTENSION_FUNCTION_POINTER), the way Microsoft documents
// for them; with these two defined here the linker needs no mswsock import.
#include <winsock2.h>
// mswsock.h needs the types of winsock2.h.
#include <mswsock.h>

#include <atomic>

namespace {

std::atomic<LPFN_ACCEPTEX> g_acceptEx{nullptr};
std::atomic<LPFN_GETACCEPTEXSOCKADDRS> g_getSockaddrs{nullptr};

template <class Fn>
Fn extension(SOCKET socket, GUID id) {
  Fn fn = nullptr;
  DWORD bytes = 0;
  if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &fn, sizeof fn, &bytes, nullptr,
                 nullptr) != 0) {
    return nullptr;
  }
  return fn;
}

// Both from the listening socket's provider: the addresses that
// GetAcceptExSockaddrs reads were written by that provider's AcceptEx.
void resolveFrom(SOCKET socket) {
  if (!g_acceptEx.load()) g_acceptEx = extension<LPFN_ACCEPTEX>(socket, WSAID_ACCEPTEX);
  if (!g_getSockaddrs.load()) g_getSockaddrs = extension<LPFN_GETACCEPTEXSOCKADDRS>(socket, WSAID_GETACCEPTEXSOCKADDRS);
}

}  // namespace

extern "C" WINBOOL WINAPI AcceptEx(SOCKET listenSocket, SOCKET acceptSocket, PVOID outputBuffer,
                                   DWORD receiveDataLength, DWORD localAddressLength, DWORD remoteAddressLength,
                                   LPDWORD bytesReceived, LPOVERLAPPED overlapped) {
  resolveFrom(listenSocket);
  const LPFN_ACCEPTEX accept = g_acceptEx.load();
  if (!accept) {
    ::WSASetLastError(WSAEOPNOTSUPP);
    return FALSE;
  }
  return accept(listenSocket, acceptSocket, outputBuffer, receiveDataLength, localAddressLength, remoteAddressLength,
                bytesReceived, overlapped);
}

// Only called for a connection that AcceptEx accepted, so the pointer is
// known by then; the addresses stay unset otherwise, as for a failed read.
extern "C" VOID WINAPI GetAcceptExSockaddrs(PVOID outputBuffer, DWORD receiveDataLength, DWORD localAddressLength,
                                            DWORD remoteAddressLength, struct sockaddr** localSockaddr,
                                            LPINT localSockaddrLength, struct sockaddr** remoteSockaddr,
                                            LPINT remoteSockaddrLength) {
  const LPFN_GETACCEPTEXSOCKADDRS get = g_getSockaddrs.load();
  if (!get) {
    if (localSockaddr) *localSockaddr = nullptr;
    if (localSockaddrLength) *localSockaddrLength = 0;
    if (remoteSockaddr) *remoteSockaddr = nullptr;
    if (remoteSockaddrLength) *remoteSockaddrLength = 0;
    return;
  }
  get(outputBuffer, receiveDataLength, localAddressLength, remoteAddressLength, localSockaddr, localSockaddrLength,
      remoteSockaddr, remoteSockaddrLength);
}
