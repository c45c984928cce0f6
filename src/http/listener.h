#pragma once
// Binding the listen address.

#include <cstdint>
#include <string_view>

#include "core/outcome.h"

namespace http {

struct Listener {
  int fd = -1;  // a listening, non-blocking TCP socket
  std::uint16_t port = 0;
};

// Resolves "host:port" (an IPv4 literal, "[IPv6]", or a name through the
// system's resolver; the port after the last ":") and listens on the first
// resolved address that can be bound. "网页端口被占用" when the text cannot be
// resolved or nothing can be bound, "网页监听地址无效" when the socket is no
// IP socket.
core::Outcome<Listener> listen_on(std::string_view address);

}  // namespace http
