# Writes OUTPUT, a C++ source defining net::root_certificates() with the
# text of the PEM bundle INPUT. Run as: cmake -DINPUT=... -DOUTPUT=... -P this
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "Root certificate bundle ${INPUT} not found (install ca-certificates)")
endif()
file(READ "${INPUT}" pem)
string(FIND "${pem}" "-----BEGIN CERTIFICATE-----" first)
if(first EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds no PEM certificate")
endif()
string(FIND "${pem}" ")pem\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} cannot be embedded as a raw string")
endif()
# Adjacent raw literals of at most 16 KiB each, joined by the compiler.
string(LENGTH "${pem}" length)
set(body "")
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${pem}" ${offset} 16384 piece)
  string(APPEND body "    R\"pem(${piece})pem\"\n")
  math(EXPR offset "${offset} + 16384")
endwhile()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include \"net/root_certificates.h\"

namespace net {
namespace {
constexpr char pem[] =
${body};
}  // namespace

std::string_view root_certificates() { return std::string_view(pem, sizeof pem - 1); }

}  // namespace net
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
