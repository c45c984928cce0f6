#pragma once
// A request as the checks and routes see it, and the response they answer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  // The request target up to, not including, the first "?"; neither
  // decoded nor normalised.
  std::string path;
  // In the order received.
  std::vector<Header> headers;
};

struct Response {
  unsigned status = 200;
  std::vector<Header> headers;
  std::string body;
};

// The first header of that name, names compared without regard to ASCII
// case; nullptr when there is none.
const std::string* first_header(const std::vector<Header>& headers, std::string_view name);

// How many headers have that name, names compared without regard to ASCII
// case.
std::size_t header_count(const std::vector<Header>& headers, std::string_view name);

// The target up to the first "?".
std::string_view path_of(std::string_view target);

}  // namespace http
