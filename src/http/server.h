#pragma once
// The HTTP server: one thread "corvanta-web" that serves every request in
// turn, the whole command included, before it takes the next.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "http/routes.h"

namespace http {

struct Started {
  std::string token;
  std::uint16_t port = 0;
};

struct Limits {
  // A connection that sends nothing for this long is closed: a stalled
  // request head, a body that stopped, an idle keep-alive connection.
  std::chrono::seconds idle_timeout{30};
  // The most connections held at once; 0: `connection_limit_for` the
  // process's descriptor limit at start.
  unsigned connection_limit = 0;
};

// Descriptors kept back from connections for the process's own files and
// transfers (the database, side files, sync and model connections).
inline constexpr unsigned descriptor_reserve = 64;

// The connection limit for a descriptor limit: all but the reserve, and half
// of a limit too small for that.
unsigned connection_limit_for(std::uint64_t descriptors);

// Binds `listen_address`, checks that the token has 32 to 512 bytes
// ("网页访问口令至少 32 个字符", after binding) and starts the serving thread
// ("网页服务启动失败"). The server and its thread live as long as the process.
core::Outcome<Started> start(std::string_view listen_address, std::string token, std::string origin,
                             CommandHandler invoke, const Limits& limits = {});

}  // namespace http
