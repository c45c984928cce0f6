#pragma once
// The public root certificates that TLS peers are checked against, built
// into the program from the system's certificate bundle at build time (PEM
// text, many certificates one after another).

#include <string_view>

namespace net {

std::string_view root_certificates();

}  // namespace net
