#pragma once

// A listening socket on 127.0.0.1 that stands in for the console: it takes
// one connection, reads one request head, answers 200 and gives back every
// byte the client sent before it closed.

#include <windows.h>
#include <winsock2.h>

#include <optional>
#include <string>

class LoopbackListener {
 public:
  LoopbackListener() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 4) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    if (started_) ::WSACleanup();
  }

  // 0 when the socket could not listen.
  int port() const { return port_; }

  // A port where nothing listens: one that was just taken and given back.
  static int closedPort() {
    LoopbackListener taken;
    return taken.port();
  }

  // Whether a client connects within the time.
  bool connectionWithin(DWORD ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &wait) == 1;
  }

  // All the client sent on one connection, once it closed; nothing when no
  // client came within the time.
  std::optional<std::string> serveOne(DWORD ms = 30000) {
    if (!connectionWithin(ms)) return std::nullopt;
    const SOCKET client = ::accept(socket_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return std::nullopt;
    const DWORD timeout = 30000;
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string received;
    bool answered = false;
    char buffer[4096];
    for (;;) {
      const int n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      if (!answered && received.find("\r\n\r\n") != std::string::npos) {
        static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client, kReply, sizeof kReply - 1, 0);
        ::shutdown(client, SD_SEND);
        answered = true;
      }
    }
    ::closesocket(client);
    return received;
  }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};
