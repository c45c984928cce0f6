#include "http/server.h"

#include <microhttpd.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/wipe.h"
#include "http/listener.h"
#include "http/wiped_buffer.h"

namespace http {
namespace {

// Each connection's memory for its request head, body chunks and answer
// head. Above 32 KiB the library maps it on its own and unmaps it when the
// connection ends, so that no request bytes stay behind in freed heap
// memory.
constexpr std::size_t connection_memory = 64 * 1024;

// One request across handler calls: the answer decided from its head (or,
// for a command, by the command), or the body of an admitted command
// request as it is read.
struct Upload {
  std::optional<Response> answer;
  WipedBuffer body;
  bool too_large = false;
  // The command broke off on an internal fault: the connection is closed
  // without an answer.
  bool failed = false;
};

// A command request whose whole body is in, waiting on its suspended
// connection for the serving loop to run it.
struct Admitted {
  MHD_Connection* connection;
  Upload* upload;
};

// What the handler and the serving loop share; both run on the serving
// thread.
struct Serving {
  Site site;
  unsigned idle_timeout_s = 0;
  std::deque<Admitted> admitted;
  // Every open connection.
  std::unordered_set<MHD_Connection*> connections;
};

MHD_Result collect_header(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                          size_t value_size) {
  auto* headers = static_cast<std::vector<Header>*>(cls);
  headers->push_back({std::string(key, key_size), value == nullptr ? std::string() : std::string(value, value_size)});
  return MHD_YES;
}

void free_body(void* body) { delete static_cast<std::string*>(body); }

// Queues the response. The body is handed to the library instead of being
// copied into memory of its own, and is freed (and so wiped) when the
// library lets go of the response.
MHD_Result send(MHD_Connection* connection, Response r) {
  auto* body = new std::string(std::move(r.body));
  MHD_Response* response =
      MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), free_body, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  for (const Header& h : r.headers) MHD_add_response_header(response, h.name.c_str(), h.value.c_str());
  MHD_Result queued = MHD_queue_response(connection, r.status, response);
  MHD_destroy_response(response);
  return queued;
}

std::optional<std::size_t> declared_length(const std::vector<Header>& headers) {
  const std::string* text = first_header(headers, "Content-Length");
  if (text == nullptr) return std::nullopt;
  std::size_t length = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

MHD_Result handle(Serving& serving, MHD_Connection* connection, const char* path, const char* method,
                  const char* upload_data, size_t* upload_data_size, void** state) {
  if (*state == nullptr) {
    // First call: only the request head is known. Deciding here keeps a
    // refused request from being told "100 Continue".
    Request request;
    request.method = method;
    request.path = path;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect_header, &request.headers);
    std::optional<std::size_t> length = declared_length(request.headers);
    auto upload = std::make_unique<Upload>();
    if (std::optional<Response> answer = answer_head(serving.site, request)) {
      // A request that carries a body is answered at once (the body is not
      // wanted and the connection closes); one without a body is answered
      // at the next call, which keeps the connection open for the next
      // request.
      bool has_body = first_header(request.headers, "Transfer-Encoding") != nullptr || length.value_or(0) > 0;
      if (has_body) return send(connection, std::move(*answer));
      upload->answer = std::move(answer);
    } else if (length) {
      if (*length > max_body_size) return send(connection, body_too_large());
      upload->body.reserve(*length);
    }
    *state = upload.release();
    return MHD_YES;
  }

  auto* upload = static_cast<Upload*>(*state);
  if (upload->failed) return MHD_NO;
  if (upload->answer) {
    *upload_data_size = 0;
    return send(connection, std::move(*upload->answer));
  }
  if (*upload_data_size > 0) {
    if (!upload->too_large) {
      if (upload->body.size() + *upload_data_size > max_body_size) {
        upload->too_large = true;
        upload->body.clear();
      } else {
        upload->body.append(upload_data, *upload_data_size);
      }
    }
    // The bytes now live in the wiped body buffer; the library's read
    // buffer is not wiped when it is released.
    core::wipe(const_cast<char*>(upload_data), *upload_data_size);
    *upload_data_size = 0;
    return MHD_YES;
  }

  // The whole body is in. The command runs in the serving loop, outside
  // the library's processing of its connections; the connection waits
  // suspended and is handled again, with the answer, once it is resumed.
  if (upload->too_large) return send(connection, body_too_large());
  serving.admitted.push_back({connection, upload});
  MHD_suspend_connection(connection);
  return MHD_YES;
}

// Runs one admitted command and resumes its connection.
void run_command(const Serving& serving, const Admitted& admitted) {
  // The request boundary: an internal fault ends this request (the client
  // sees the connection close) instead of the process. A fault inside a
  // command has already made the vault mutex unusable while unwinding, and
  // the maintenance loop ends the process at its next turn.
  try {
    admitted.upload->answer = answer_command(serving.site, admitted.upload->body.view());
  } catch (...) {
    admitted.upload->failed = true;
  }
  admitted.upload->body.clear();
  MHD_resume_connection(admitted.connection);
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* path, const char* method, const char*,
                      const char* upload_data, size_t* upload_data_size, void** state) {
  // An internal fault while reading a request ends that request, not the
  // process.
  try {
    return handle(*static_cast<Serving*>(cls), connection, path, method, upload_data, upload_data_size, state);
  } catch (...) {
    return MHD_NO;
  }
}

void on_connection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
  auto& connections = static_cast<Serving*>(cls)->connections;
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    connections.insert(connection);
  } else {
    connections.erase(connection);
  }
}

// Marks as active every connection on which bytes have arrived and wait to
// be read. A turn of the library ends idle connections before it reads what
// has arrived, so without this a request that came in while a long command
// ran would be dropped as idle.
void keep_waiting_connections(const Serving& serving) {
  std::vector<MHD_Connection*> connections;
  std::vector<pollfd> sockets;
  for (MHD_Connection* c : serving.connections) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) continue;
    connections.push_back(c);
    sockets.push_back({info->connect_fd, POLLIN, 0});
  }
  if (sockets.empty() || ::poll(sockets.data(), sockets.size(), 0) <= 0) return;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    if ((sockets[i].revents & POLLIN) == 0) continue;
    // Setting a time-out on a connection that has none counts as activity.
    MHD_set_connection_option(connections[i], MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    MHD_set_connection_option(connections[i], MHD_CONNECTION_OPTION_TIMEOUT, serving.idle_timeout_s);
  }
}

void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<Upload*>(*state);
  *state = nullptr;
}

// Paths are taken as sent: no percent-decoding.
size_t keep_escapes(void*, MHD_Connection*, char* s) { return std::char_traits<char>::length(s); }

// The serving loop. Commands run here, one at a time in arrival order,
// between the library's turns, never inside one. The time a command takes
// (a model call may take minutes) does not make a connection idle that has
// sent a request meanwhile.
void serve(MHD_Daemon* daemon, Serving& serving) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
  pollfd ready{info->epoll_fd, POLLIN, 0};
  for (;;) {
    int wait_ms = -1;
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(daemon, &timeout) == MHD_YES) wait_ms = timeout > INT_MAX ? INT_MAX : static_cast<int>(timeout);
    ::poll(&ready, 1, wait_ms);
    MHD_run(daemon);
    while (!serving.admitted.empty()) {
      Admitted next = serving.admitted.front();
      serving.admitted.pop_front();
      run_command(serving, next);
      keep_waiting_connections(serving);
      MHD_run(daemon);
    }
  }
}

unsigned default_connection_limit() {
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) return connection_limit_for(1024);
  return connection_limit_for(descriptors.rlim_cur);
}

}  // namespace

unsigned connection_limit_for(std::uint64_t descriptors) {
  if (descriptors <= 2 * descriptor_reserve) return static_cast<unsigned>(descriptors / 2);
  std::uint64_t limit = descriptors - descriptor_reserve;
  return limit > UINT_MAX ? UINT_MAX : static_cast<unsigned>(limit);
}

core::Outcome<Started> start(std::string_view listen_address, std::string token, std::string origin,
                             CommandHandler invoke, const Limits& limits) {
  auto listener = listen_on(listen_address);
  if (!listener) return listener.failure();

  if (token.size() < 32 || token.size() > 512) {
    ::close(listener->fd);
    return core::fail("网页访问口令至少 32 个字符");
  }

  // Lives as long as the serving thread, that is, the process.
  auto* serving = new Serving{make_site(token, std::move(origin), std::move(invoke)),
                              static_cast<unsigned>(limits.idle_timeout.count()),
                              {},
                              {}};
  unsigned connections = limits.connection_limit != 0 ? limits.connection_limit : default_connection_limit();
  MHD_Daemon* daemon =
      MHD_start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, on_request, serving,
                       MHD_OPTION_LISTEN_SOCKET, listener->fd, MHD_OPTION_NOTIFY_COMPLETED, on_completed, nullptr,
                       MHD_OPTION_NOTIFY_CONNECTION, on_connection, serving, MHD_OPTION_UNESCAPE_CALLBACK, keep_escapes,
                       nullptr, MHD_OPTION_CONNECTION_TIMEOUT, serving->idle_timeout_s, MHD_OPTION_CONNECTION_LIMIT,
                       connections, MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory, MHD_OPTION_END);
  if (daemon == nullptr) {
    ::close(listener->fd);
    delete serving;
    return core::fail("网页端口被占用");
  }

  try {
    std::thread thread([daemon, serving] {
      pthread_setname_np(pthread_self(), "corvanta-web");
      serve(daemon, *serving);
    });
    thread.detach();
  } catch (const std::system_error&) {
    MHD_stop_daemon(daemon);
    delete serving;
    return core::fail("网页服务启动失败");
  }
  return Started{std::move(token), listener->port};
}

}  // namespace http
