#pragma once
// The blocking HTTP client.
//
// One `Client` serves one operation (a model call, a sync run, a login step)
// and may send several requests one after another. Every request speaks
// HTTP/1.1 to the URL it was given, already parsed and checked by the caller:
// the transport receives that URL's serialised form, never raw user text.
// Fixed behaviour, not configurable:
// - TLS 1.2 or newer with peer and host-name checks against the root
//   certificates built into the program;
// - only http and https; redirects are never followed (a 3xx is a status);
// - proxies are chosen from the environment by `net::proxy_for`; loopback
//   hosts never go through one;
// - no "Expect: 100-continue"; interim 1xx heads are skipped;
// - header names and values are checked before any network use.
//
// The transport runs on a background thread of its own while `send` blocks
// the caller; callbacks of a request run on that thread, and an exception
// thrown by one ends the transfer and is thrown again from `send`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace net {

// Initialises the transport library once for the process, with allocators
// that zero what the library frees. Call it from main
// before any other thread starts; every client calls it too, so forgetting
// it is harmless in a single-threaded start.
void global_init();

enum class Method : std::uint8_t { Get, Put, Post };

struct Header {
  std::string name;
  std::string value;
};

struct Options {
  // Time allowed to reach the server (name lookup, TCP and TLS handshakes).
  std::chrono::milliseconds connect_timeout{5000};
  // Time allowed for one whole request: connecting, sending, the head and
  // the body.
  std::chrono::milliseconds total_timeout{30000};
};

// Why a request did not give a whole response.
enum class Failure : std::uint8_t {
  Timeout,      // a time-out ran out before the final response head arrived
  Transport,    // any other failure before the final head: refused or closed
                // connection, name lookup, TLS, proxy, an unusable request
  BodyTimeout,  // the whole-request time-out ran out while reading the body
  BodyRead,     // the connection failed while reading the body
  TooLarge,     // the body is longer than the request's limit, declared or read
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // the final head, in the order received
  std::string body;
  bool body_read = false;  // false when the request's head check declined it

  // Value of the first header of that name (ASCII case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

inline constexpr std::size_t default_body_limit = std::size_t{1} << 20;

struct Request {
  Method method = Method::Get;
  url::Url url;
  std::vector<Header> headers;  // sent in this order; an empty value is sent empty
  std::string body;             // sent with PUT and POST (also when empty)
  // Most body bytes accepted. A declared Content-Length above it is refused
  // before the body is read; a body that grows past it is cut off at once.
  std::size_t body_limit = default_body_limit;
  // Called once with the final head (status and headers, no body); answering
  // false ends the transfer without reading the body, and the result is a
  // success with `body_read` false. When empty, every body is read.
  std::function<bool(const Response& head)> read_body;
};

struct Result {
  std::optional<Failure> failure;    // none: the exchange is complete
  std::optional<Response> response;  // present once the final head arrived

  bool ok() const { return !failure.has_value(); }
  bool head_arrived() const { return response.has_value(); }
};

class Client {
 public:
  // Nothing when the transport cannot give a handle; the caller reports its
  // own message.
  static std::optional<Client> create(const Options& options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends one request and waits for its outcome.
  Result send(const Request& request);

  const Options& options() const { return options_; }

 private:
  struct Handle;
  Client(std::unique_ptr<Handle> handle, const Options& options);
  std::unique_ptr<Handle> handle_;
  Options options_;
};

// Authorization header values.
std::string basic_authorization(std::string_view user, std::string_view password);  // "Basic " + base64(user:password)
std::string bearer_authorization(std::string_view token);                           // "Bearer " + token

// Whether a header may be sent as given: the name a non-empty HTTP token,
// the value without CR, LF or NUL.
bool valid_header(const Header& header);

}  // namespace net
