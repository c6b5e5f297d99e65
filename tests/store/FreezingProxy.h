// A TCP proxy on loopback in front of a database, for the store's fault
// tests: Freeze() stops passing bytes either way (the server looks hung, as
// under SIGSTOP: connections stay open, nothing answers), Thaw() passes them
// again, and CutAll() closes every connection (as a restart of the server
// does). Upstream is a unix socket path or host:port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace chroma::server::store::testing {

class FreezingProxy {
 public:
  explicit FreezingProxy(std::string upstream) : upstream_(std::move(upstream)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 64);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~FreezingProxy() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    accept_.join();
    CutAll();
    for (auto& t : threads_) t.join();
    ::close(listener_);
  }
  FreezingProxy(const FreezingProxy&) = delete;
  FreezingProxy& operator=(const FreezingProxy&) = delete;

  int port() const { return port_; }
  void Freeze() { frozen_ = true; }
  void Thaw() { frozen_ = false; }
  void CutAll() {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  int ConnectUpstream() const {
    auto colon = upstream_.rfind(':');
    if (upstream_.front() == '/') {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un u{};
      u.sun_family = AF_UNIX;
      std::strncpy(u.sun_path, upstream_.c_str(), sizeof u.sun_path - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0) return fd;
      ::close(fd);
      return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(upstream_.substr(colon + 1))));
    ::inet_pton(AF_INET, upstream_.substr(0, colon).c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
  }
  void AcceptLoop() {
    while (!stop_) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      int server = ConnectUpstream();
      if (server < 0) {
        ::close(client);
        continue;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      open_.push_back(server);
      threads_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }
  // Both directions of one connection, until either side closes.
  void Pump(int a, int b) {
    char buf[16384];
    for (;;) {
      if (frozen_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop_) break;
        pollfd p[2] = {{a, 0, 0}, {b, 0, 0}};  // hang-ups only
        if (::poll(p, 2, 0) > 0 && ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR))) break;
        continue;
      }
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 20) < 0) break;
      bool done = false;
      for (int i = 0; i < 2 && !done && !frozen_; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n <= 0 || ::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) done = true;
      }
      if (done || stop_) break;
    }
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    std::erase(open_, a);
    std::erase(open_, b);
    ::close(a);
    ::close(b);
  }

  std::string upstream_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> frozen_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> open_;
  std::thread accept_;
  std::vector<std::thread> threads_;  // one per connection, added under mutex_
};

}  // namespace chroma::server::store::testing
