/*
 * Turns a "host:port" text into a listening TCP socket. split separates the host from the port at
 * the last colon, getaddrinfo resolves the pair, and bind_one tries each result in order until one
 * binds and listens. The port is read back with getsockname, so a port of "0" reports the port the
 * system picked. AddrInfo frees the resolver's list on every return path.
 */
#include "http/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace http {
namespace {

constexpr const char* port_taken = "网页端口被占用";

struct HostPort {
  std::string host;
  std::string port;
  bool bracketed = false;  // "[IPv6]:port"
};

bool parse_port(std::string_view text) {
  // Accepts one to five digits with a value of at most 65535. For example, "080" gives 80, while
  // "65536" and "" fail.
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

bool split(std::string_view address, HostPort& out) {
  // Splitting at the last colon keeps the colons inside "[::1]:8080" with the host.
  std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = address.substr(0, colon);
  std::string_view port = address.substr(colon + 1);
  if (!parse_port(port)) return false;
  if (!host.empty() && host.front() == '[') {
    // "[IPv6]:port": only an address literal inside the brackets.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
    out.bracketed = true;
  }
  if (host.empty()) return false;
  out.host = std::string(host);
  out.port = std::string(port);
  return true;
}

struct AddrInfo {
  addrinfo* list = nullptr;
  ~AddrInfo() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

int bind_one(const addrinfo& ai) {
  // The socket is created non-blocking and close-on-exec in the same call.
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A socket that fails to bind or listen is closed, so the next address can be tried without
  // leaking it.
  if (::bind(fd, ai.ai_addr, ai.ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

core::Outcome<Listener> listen_on(std::string_view address) {
  HostPort hp;
  if (!split(address, hp)) return core::fail(port_taken);
  addrinfo hints{};
  // A bracketed host is taken only as a numeric IPv6 literal, with no name lookup.
  hints.ai_family = hp.bracketed ? AF_INET6 : AF_UNSPEC;
  if (hp.bracketed) hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddrInfo resolved;
  if (::getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &resolved.list) != 0) return core::fail(port_taken);

  int fd = -1;
  for (addrinfo* ai = resolved.list; ai != nullptr && fd < 0; ai = ai->ai_next) fd = bind_one(*ai);
  if (fd < 0) return core::fail(port_taken);

  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Anything other than an IPv4 or IPv6 socket is refused, because the port is read from one of
  // those two address forms.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      (bound.ss_family != AF_INET && bound.ss_family != AF_INET6)) {
    ::close(fd);
    return core::fail("网页监听地址无效");
  }
  Listener listener;
  listener.fd = fd;
  listener.port = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                                             : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  return listener;
}

}  // namespace http
