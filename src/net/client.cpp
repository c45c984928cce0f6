/*
 * Sends one HTTP/1.1 request through libcurl and turns its callbacks into a Result. send checks
 * every header, builds the header list, resets and configures the reused easy handle, and runs
 * curl_easy_perform on a separate thread that it joins at once. A Transfer on send's stack is
 * shared with on_header and on_body: header lines gather into a pending head until its blank line,
 * interim 1xx heads are discarded, and the final head passes the request's read_body check and the
 * body limit before body bytes are appended. After the join, send maps the stop reason and the
 * libcurl code to a Failure.
 */
#include "net/client.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "core/wipe.h"
#include "net/proxy.h"
#include "net/root_certificates.h"

namespace net {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive equality, so "content-type" matches "Content-Type"; a length difference
// fails at once.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Besides leading blanks, a trailing CR and LF are cut, since libcurl hands each header line with
// its line ending; a line of only "\r\n" becomes empty, which marks the end of a head.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The HTTP token characters; a space or colon in a header name is rejected.
bool token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Owns the curl_slist and frees it when send returns. When curl_slist_append fails, the list built
// so far is kept, so it is still freed.
struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

// Per-request state shared with the transport callbacks.
struct Transfer {
  const Request& request;
  Response response;
  bool head_done = false;
  // Status and headers of the head still being read; they move into response only when its blank
  // line arrives.
  int pending_status = 0;
  std::vector<Header> pending_headers;
  // Why a callback ended the transfer; libcurl reports only a write error, so send reads the
  // reason from here.
  enum class Stop { None, Declined, TooLarge } stop = Stop::None;
  // An exception from read_body, kept because it cannot pass through libcurl's C callbacks; send
  // throws it again after the join.
  std::exception_ptr error;

  explicit Transfer(const Request& r) : request(r) {}

  // One header line of a head; false ends the transfer.
  bool header_line(std::string_view line) {
    if (head_done) return true;  // trailers of a chunked body
    // A status line starts a new head and drops anything gathered before it. The code is the three
    // characters after the first space: "HTTP/1.1 204 No Content" gives 204, while a short line or
    // non-digits leave 0.
    if (line.starts_with("HTTP/")) {
      pending_headers.clear();
      pending_status = 0;
      std::size_t space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4) {
        int status = 0;
        auto digits = line.substr(space + 1, 3);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
        if (ec == std::errc() && p == digits.data() + digits.size()) pending_status = status;
      }
      return true;
    }
    std::string_view content = trim_ows(line);
    if (content.empty()) return end_of_head();
    // A line starting with a blank continues the previous header; its trimmed text joins the value
    // after one space. With no earlier header it is parsed as a line of its own.
    if ((line.front() == ' ' || line.front() == '\t') && !pending_headers.empty()) {
      auto& value = pending_headers.back().value;
      if (!value.empty()) value += ' ';
      value += content;
      return true;
    }
    // Lines without a colon are skipped; the name is kept exactly as received, the value trimmed.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    pending_headers.push_back(
        Header{std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
    return true;
  }

  // Returning false makes on_header return 0, which makes libcurl abort the transfer. Any status
  // outside 100–199, including 0 from an unreadable status line, makes this head the final one.
  bool end_of_head() {
    if (pending_status >= 100 && pending_status < 200) {
      // An interim head: the final one follows.
      pending_status = 0;
      pending_headers.clear();
      return true;
    }
    response.status = pending_status;
    response.headers = std::move(pending_headers);
    pending_headers.clear();
    head_done = true;
    // read_body sees the status and headers only; the body is still empty at this point.
    if (request.read_body) {
      try {
        if (!request.read_body(response)) {
          stop = Stop::Declined;
          return false;
        }
      } catch (...) {
        error = std::current_exception();
        return false;
      }
    }
    // Content-Length is checked only without Transfer-Encoding. With the default limit of 1048576,
    // "Content-Length: 2000000" stops before any body byte, as does a value too big for 64 bits;
    // text with trailing characters is not judged here, and body_bytes still enforces the limit.
    if (!response.header("Transfer-Encoding")) {
      if (const std::string* length = response.header("Content-Length")) {
        std::uint64_t declared = 0;
        auto [p, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
        bool over = ec == std::errc::result_out_of_range ||
                    (ec == std::errc() && p == length->data() + length->size() && declared > request.body_limit);
        if (over) {
          stop = Stop::TooLarge;
          return false;
        }
      }
    }
    return true;
  }

  bool body_bytes(const char* data, std::size_t n) {
    // Compared as remaining room, so size plus n cannot wrap. With a limit of 1048576 and 1048000
    // bytes held, a 1000-byte chunk exceeds the 576 bytes left and stops the transfer.
    if (n > request.body_limit - response.body.size()) {
      stop = Stop::TooLarge;
      return false;
    }
    response.body.append(data, n);
    return true;
  }
};

// Returning anything other than n, here 0, makes libcurl abort with a write error.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  return t->header_line(std::string_view(data, n)) ? n : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  return t->body_bytes(data, n) ? n : 0;
}

// Makes the setup in global_init run once, however many times main and Client::create call it.
std::once_flag init_once;

}  // namespace

void global_init() {
  // The library's own buffers (received bodies among them) are wiped when
  // it frees them, like every block of the program's C++ heap.
  std::call_once(init_once, [] {
    curl_global_init_mem(
        CURL_GLOBAL_DEFAULT, [](std::size_t size) { return std::malloc(size); }, core::wipe_free,
        [](void* p, std::size_t size) { return core::wipe_realloc(p, size); },
        [](const char* text) { return ::strdup(text); },
        [](std::size_t count, std::size_t size) { return std::calloc(count, size); });
  });
}

// Linear search, so of duplicate headers only the first is ever returned.
const std::string* Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (same_name(h.name, name)) return &h.value;
  }
  return nullptr;
}

bool valid_header(const Header& header) {
  if (header.name.empty()) return false;
  for (char c : header.name) {
    if (!token_char(c)) return false;
  }
  // The view's explicit length of 3 puts NUL in the set; a plain literal would end before it.
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The token is not checked here; send rejects a value holding CR, LF or NUL.
std::string bearer_authorization(std::string_view token) { return "Bearer " + std::string(token); }

// Standard base64 with "=" padding. "a:b" is one full group: "Basic YTpi".
std::string basic_authorization(std::string_view user, std::string_view password) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain = std::string(user) + ":" + std::string(password);
  std::string out = "Basic ";
  std::size_t i = 0;
  for (; i + 2 < plain.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(plain[i]) << 16 | static_cast<unsigned char>(plain[i + 1]) << 8 |
                 static_cast<unsigned char>(plain[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes remain. For "a:", v is 0x613a00, giving "YTo="; a single leftover byte gives
  // two characters and "==".
  if (std::size_t rest = plain.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(plain[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(plain[i + 1]) << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Defined only here, so client.h needs no libcurl types.
struct Client::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

Client::Client(std::unique_ptr<Handle> handle, const Options& options)
    : handle_(std::move(handle)), options_(options) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::optional<Client> Client::create(const Options& options) {
  global_init();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl) return std::nullopt;
  return Client(std::move(handle), options);
}

// result starts as a Transport failure, so every early return (a bad header, a scheme other than
// http or https, a failed list append or option) reports Transport with no response.
Result Client::send(const Request& request) {
  Result result;
  result.failure = Failure::Transport;

  // Nothing goes out with a header that could split the request.
  for (const auto& h : request.headers) {
    if (!valid_header(h)) return result;
  }
  Target target = target_of(request.url);
  if (target.scheme != "http" && target.scheme != "https") return result;
  const std::string href = request.url.href();
  const std::string proxy = proxy_for(request.url);

  Slist headers;
  bool has_content_type = false;
  for (const auto& h : request.headers) {
    // An empty value is written "Name;" so that the header is sent empty
    // instead of being dropped.
    if (!headers.add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) return result;
    has_content_type = has_content_type || same_name(h.name, "Content-Type");
  }
  // An empty "Expect:" removes libcurl's own Expect header, so a body goes out without waiting for
  // 100-continue.
  if (!headers.add("Expect:")) return result;
  // For PUT and POST without a caller's Content-Type, this removes the form type that libcurl adds
  // for POSTFIELDS.
  if (!has_content_type && request.method != Method::Get && !headers.add("Content-Type:")) return result;

  CURL* c = handle_->curl;
  // Clears options set for an earlier request on the same handle.
  curl_easy_reset(c);
  Transfer transfer(request);
  const std::string_view roots = root_certificates();
  // CURL_BLOB_NOCOPY makes libcurl use the root bytes in place; they must stay valid until the
  // perform below ends.
  curl_blob ca{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};

  bool set = true;
  // The first failed setopt turns set false, and short-circuiting skips every later call; send
  // then returns a Transport failure.
  auto opt = [&](CURLoption o, auto v) { set = set && curl_easy_setopt(c, o, v) == CURLE_OK; };
  opt(CURLOPT_URL, href.c_str());
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  // The serialised path is sent as given, without libcurl folding "/../" segments.
  opt(CURLOPT_PATH_AS_IS, 1L);
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  // The transfer runs off the main thread, so libcurl must not use signals for its time-outs.
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  opt(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_CAINFO_BLOB, &ca);
  opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  // An https proxy is checked against the same roots.
  opt(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  opt(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_PROXY_CAINFO_BLOB, &ca);
  opt(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  // Always set, so that the library never reads proxy variables itself.
  opt(CURLOPT_PROXY, proxy.c_str());
  // An empty exclusion list leaves the choice to proxy_for; an empty proxy text means a direct
  // connection.
  opt(CURLOPT_NOPROXY, "");
  // A proxy's CONNECT answer is not passed to on_header, so header_line sees only the server's
  // heads.
  opt(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt(CURLOPT_HTTPHEADER, headers.list);
  opt(CURLOPT_HEADERFUNCTION, &on_header);
  opt(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  opt(CURLOPT_WRITEFUNCTION, &on_body);
  opt(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  switch (request.method) {
    case Method::Get: opt(CURLOPT_HTTPGET, 1L); break;
    case Method::Post:
    case Method::Put:
      opt(CURLOPT_POST, 1L);
      // The body is not copied; request outlives the perform, and an empty body posts zero bytes.
      opt(CURLOPT_POSTFIELDS, request.body.data());
      opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      if (request.method == Method::Put) opt(CURLOPT_CUSTOMREQUEST, "PUT");
      break;
  }
  if (!set) return result;

  CURLcode code = CURLE_OK;
  // Joined at once, so captures by reference stay valid; every callback runs on this thread.
  std::thread transport([&] { code = curl_easy_perform(c); });
  transport.join();
  // On an exception nothing else of the transfer is used.
  if (transfer.error) std::rethrow_exception(transfer.error);

  if (transfer.head_done) result.response = std::move(transfer.response);
  switch (transfer.stop) {
    // stop is Declined only after end_of_head set the response, so it is present. A head the check
    // declined counts as success, with an empty body and body_read false.
    case Transfer::Stop::Declined:
      result.failure.reset();
      result.response->body.clear();
      result.response->body_read = false;
      return result;
    case Transfer::Stop::TooLarge:
      result.failure = Failure::TooLarge;
      result.response->body.clear();
      return result;
    case Transfer::Stop::None: break;
  }
  // Complete only when libcurl succeeded after a final head. Otherwise the head decides the kind:
  // a time-out after it is BodyTimeout, a reset before it Transport.
  if (code == CURLE_OK && transfer.head_done) {
    result.failure.reset();
    result.response->body_read = true;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.failure = transfer.head_done ? Failure::BodyTimeout : Failure::Timeout;
  } else {
    result.failure = transfer.head_done ? Failure::BodyRead : Failure::Transport;
  }
  // A failed request never keeps a partial body; status and headers stay.
  if (result.failure && result.response) result.response->body.clear();
  return result;
}

}  // namespace net
