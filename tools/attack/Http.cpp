#include "Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace chroma::attack {

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string Reply::Header(const std::string& name) const {
  const std::string want = Lower(name) + ":";
  for (size_t from = head.find("\r\n"); from != std::string::npos;) {
    size_t start = from + 2, end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (Lower(line.substr(0, want.size())) == want) {
      size_t v = want.size();
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    from = end;
  }
  return {};
}

bool Connection::Open() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{static_cast<time_t>(timeout_.count() / 1000), static_cast<suseconds_t>(timeout_.count() % 1000 * 1000)};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if ((!source_.empty() && (::inet_pton(AF_INET, source_.c_str(), &from.sin_addr) != 1 ||
                            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)) ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    Close();
    return false;
  }
  return true;
}

void Connection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool Connection::Send(const std::string& bytes) {
  if (fd_ < 0 && !Open()) return false;
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Connection::Fill() {
  char buf[65536];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  return true;
}

Reply Connection::Read(bool keepBody) {
  Reply r;
  if (fd_ < 0) return r;
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!Fill()) {
      Close();
      return r;
    }
  r.head = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  if (r.head.size() < 12) {
    Close();
    return r;
  }
  r.status = std::atoi(r.head.c_str() + 9);
  const std::string lower = Lower(r.head);
  r.closed = lower.find("connection: close") != std::string::npos || r.head.rfind("HTTP/1.0", 0) == 0;
  auto take = [&](size_t n) {
    if (keepBody) r.body.append(pending_, 0, n);
    r.bodyBytes += n;
    pending_.erase(0, n);
  };
  if (lower.find("transfer-encoding: chunked") != std::string::npos) {
    for (;;) {
      size_t eol;
      while ((eol = pending_.find("\r\n")) == std::string::npos)
        if (!Fill()) {
          Close();
          r.status = 0;
          return r;
        }
      size_t size = std::stoul(pending_.substr(0, eol), nullptr, 16);
      pending_.erase(0, eol + 2);
      while (pending_.size() < size + 2)
        if (!Fill()) {
          Close();
          r.status = 0;
          return r;
        }
      take(size);
      pending_.erase(0, 2);
      if (size == 0) break;
    }
  } else if (auto at = lower.find("content-length:"); at != std::string::npos) {
    size_t length = std::stoul(lower.substr(at + 15));
    while (pending_.size() < length)
      if (!Fill()) {
        Close();
        r.status = 0;
        return r;
      }
    take(length);
  } else {
    while (Fill()) {
    }
    take(pending_.size());
    r.closed = true;
  }
  if (r.closed) Close();
  return r;
}

Reply Connection::Request(const std::string& method, const std::string& path, const std::string& body,
                          const std::vector<std::string>& headers, bool keepBody) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) request += h + "\r\n";
  if (method == "POST") request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A keep-alive connection the server closed meanwhile fails at once: open it again, once.
    bool fresh = fd_ < 0;
    if (!Send(request)) {
      Close();
      if (fresh) break;
      continue;
    }
    Reply r = Read(keepBody);
    if (r.status != 0 || fresh) return r;
  }
  return {};
}

void Connection::HalfClose() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

std::string Connection::ReadToClose() {
  std::string all = pending_;
  pending_.clear();
  if (fd_ < 0) return all;
  char buf[8192];
  for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<size_t>(n));
  Close();
  return all;
}

std::string JsonText(const std::string& body, const std::string& key) {
  std::string marker = "\"" + key + "\":\"";
  auto at = body.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  return body.substr(at, body.find('"', at) - at);
}

}  // namespace chroma::attack
