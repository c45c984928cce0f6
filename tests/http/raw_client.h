#pragma once
// A raw HTTP/1.1 client over a loopback socket, so that a test controls
// every byte of the request (missing or repeated headers, Expect, chunked
// bodies).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace http_test {

struct RawResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Header value by name (ASCII case ignored); empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class Connection {
 public:
  explicit Connection(std::uint16_t port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void send(std::string_view bytes);
  // Reads one response (head and Content-Length body); status 0 when the
  // connection ended or nothing came within `timeout_ms`.
  RawResponse read_response(int timeout_ms = 10000);
  // Whether any byte arrives within `timeout_ms`.
  bool readable(int timeout_ms);

 private:
  bool fill(int timeout_ms);
  int fd_ = -1;
  std::string buffer_;
};

// Sends one whole request on a fresh connection and reads the response.
RawResponse exchange(std::uint16_t port, std::string_view request);

}  // namespace http_test
