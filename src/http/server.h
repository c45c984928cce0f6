#pragma once
// The HTTP server: one thread "corvanta-web" that serves every request in
// turn, the whole command included, before it takes the next.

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

// Binds `listen_address`, checks that the token has 32 to 512 bytes
// ("网页访问口令至少 32 个字符", after binding) and starts the serving thread
// ("网页服务启动失败"). The server and its thread live as long as the process.
core::Outcome<Started> start(std::string_view listen_address, std::string token, std::string origin,
                             CommandHandler invoke);

}  // namespace http
