// A small blocking HTTP/1.1 client for the attack runs: one connection from
// a loopback address of its choosing (so one run can be many clients), with
// keep-alive, chunked bodies (kept or only counted), and raw bytes for the
// requests no well-behaved client sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace chroma::attack {

struct Reply {
  int status = 0;  // 0: no answer
  std::string head;
  std::string body;
  size_t bodyBytes = 0;  // also when the body was not kept
  bool closed = false;   // the server closed the connection after it

  std::string Header(const std::string& name) const;
};

class Connection {
 public:
  Connection(uint16_t port, std::string source, std::chrono::milliseconds timeout = std::chrono::seconds(10))
      : port_(port), source_(std::move(source)), timeout_(timeout) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open();
  void Close();
  bool open() const { return fd_ >= 0; }

  // One request on the connection (opened again when the server closed it).
  Reply Request(const std::string& method, const std::string& path, const std::string& body = "",
                const std::vector<std::string>& headers = {}, bool keepBody = true);
  // Bytes as they stand, and the reply they get (or none).
  bool Send(const std::string& bytes);
  Reply Read(bool keepBody = true);
  // Ends the sending half: the server reads the end of what was sent.
  void HalfClose();
  // Everything the server sends until it closes the connection.
  std::string ReadToClose();

 private:
  bool Fill();

  uint16_t port_;
  std::string source_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  std::string pending_;
};

// The value of a JSON key holding text, found by its quoted name (enough
// for the server's own replies, whose texts hold no quotes).
std::string JsonText(const std::string& body, const std::string& key);

}  // namespace chroma::attack
