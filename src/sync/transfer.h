#pragma once
// Moving the one remote sync file: a download with its strong ETag and an
// upload on the condition that the remote file is still that version (or,
// for a creation, that there is none).
//
// `Remote` is the small interface a sync run talks to, so the run can be
// driven without sockets; `HttpRemote` is the real one over the blocking
// HTTP client. One remote serves one sync run (its download and upload) or
// one adoption.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "net/client.h"
#include "sync/records.h"

namespace corvanta::sync {

// The largest remote file (and login reply) that is read: 128 MiB.
inline constexpr std::size_t max_remote_bytes = 134217728;
// The whole-request limit of every sync request, body included.
inline constexpr std::chrono::seconds request_timeout{40};
// How long a download waits before it asks once more for a file that the
// share has only just written (see `remote`).
inline constexpr std::chrono::milliseconds weak_etag_retry_delay{1100};

// A downloaded remote file: the body (valid UTF-8) and its ETag exactly as
// the server sent it, quotation marks included.
struct RemoteFile {
  std::string text;
  std::string etag;
};

class Remote {
 public:
  virtual ~Remote() = default;
  // No file (404), the file, or one message.
  virtual core::Outcome<std::optional<RemoteFile>> download(const Config& config) = 0;
  // Uploads `text`: "If-Match" with `etag` when given, else a creation
  // ("If-None-Match: *").
  virtual core::Check upload(const Config& config, std::string_view text, const std::optional<std::string>& etag) = 0;
};

// Builds the remote of one run; "同步网络不可用" when it cannot be built.
using Connect = std::function<core::Outcome<std::unique_ptr<Remote>>()>;

// The blocking HTTP client of every sync request: 40 seconds per request,
// no redirects; "同步网络不可用" when it cannot be built.
core::Outcome<net::Client> client();

// Whether an ETag header value is strong: not empty, at least two
// characters, only visible ASCII, spaces and tabs, a double quotation mark
// first and last (so W/"..." is refused).
bool strong_etag(std::string_view etag);

// The body of a finished request as text: "同步文件过大" for a body
// declared or read past 128 MiB, "同步下载失败" for a failed read (a
// time-out included), "远端文件编码无效" for bytes that are not UTF-8.
// `result` must have its head.
core::Outcome<std::string> body(net::Result& result);

// GET of the remote file with "Accept-Encoding: identity"; the ETag is
// checked from the head, before any of the body is read. A share may vouch
// only for a weak ETag while the file's modification time is within the
// current second (Apache's mod_dav does): a 2xx answer with a weak ETag
// whose Last-Modified lies within 2 seconds of its Date is asked for once
// more after `weak_etag_retry_delay`, and only the second answer counts.
core::Outcome<std::optional<RemoteFile>> remote(net::Client& client, const Config& config);

// The conditional PUT of `text` with "Content-Type: application/json".
core::Check put(net::Client& client, const Config& config, std::string_view text,
                const std::optional<std::string>& etag);

class HttpRemote final : public Remote {
 public:
  explicit HttpRemote(net::Client client) : client_(std::move(client)) {}
  core::Outcome<std::optional<RemoteFile>> download(const Config& config) override;
  core::Check upload(const Config& config, std::string_view text, const std::optional<std::string>& etag) override;

 private:
  net::Client client_;
};

// The `Connect` of the real system: an `HttpRemote` on a fresh client.
core::Outcome<std::unique_ptr<Remote>> connect_http();

}  // namespace corvanta::sync
