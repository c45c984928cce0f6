// The sync state file and the settings rules.

#include "sync/settings.h"

#include <stdexcept>

#include "crypto/secret.h"
#include "sync/address.h"
#include "text/unicode.h"
#include "url/url.h"

namespace corvanta::sync {

namespace {

// Upper limits in bytes, checked in configure. Exceeding either gives the address rule message.
constexpr std::size_t max_username_bytes = 500;
constexpr std::size_t max_password_bytes = 8192;
// Room for a typical state, so that the buffer holding the password is
// rarely grown (a grown buffer leaves its old copy behind unwiped).
constexpr std::size_t state_buffer_reserve = std::size_t{1} << 20;

constexpr const char* kAddressRule = "WebDAV 需要 HTTPS；本机可用 HTTP。填写不含账号密码的文件地址。";

}  // namespace

// A missing file is an empty optional, not a failure. status then reports unconfigured and run
// returns the same.
core::Outcome<std::optional<State>> read(vault::VaultService& vault) {
  auto opened = vault.read_local(vault::sync_state_name);
  if (!opened) return opened.failure();
  if (!opened->has_value()) return std::optional<State>();
  // The opened bytes wipe themselves when `plain` goes out of scope.
  crypto::SecretBytes plain = std::move(**opened);
  auto state = read_state(plain.view());
  // Wiped as soon as it is parsed, not at the end of the scope.
  plain.reset();
  if (!state) return core::fail("同步设置损坏");
  return std::optional<State>(std::move(*state));
}

// The text holds the password, so it is wiped on every return, the encoding failure included.
core::Check write(vault::VaultService& vault, const State& state) {
  std::string text;
  crypto::ScopedWipe<std::string> wipe_text(text);
  text.reserve(state_buffer_reserve);
  try {
    json::Writer w(text);
    write(w, state);
  } catch (const std::logic_error&) {
    return "同步设置编码失败";
  }
  return vault.seal_local(vault::sync_state_name, crypto::bytes_of(text));
}

// The conflicts come as an argument: run passes fresh labels, finish and configure pass none,
// status passes the stored ones.
Status view(const State& state, std::vector<std::string> conflicts) {
  Status s;
  s.configured = true;
  s.kind = state.config.kind;
  s.url = state.config.url;
  s.username = state.config.username;
  s.automatic = state.config.automatic;
  s.lastSync = state.lastSync;
  s.conflicts = std::move(conflicts);
  return s;
}

Status unconfigured() { return Status{}; }

core::Outcome<Status> status(vault::VaultService& vault) {
  auto state = read(vault);
  if (!state) return state.failure();
  if (!state->has_value()) return unconfigured();
  return view(**state, (*state)->conflicts);
}

core::Outcome<Status> configure(vault::VaultService& vault, Config config) {
  // The given password is wiped on every return, including every refusal below.
  crypto::ScopedWipe<std::string> wipe_given(config.password);
  // The activity touch comes before any check, so even refused settings count as use of the vault.
  if (auto m = vault.touch()) return core::fail(*m);

  std::string address(text::trim(config.url));
  if (config.kind != webdav_kind && config.kind != server_kind) return core::fail("同步类型无效");
  auto parsed = url::parse(address);
  if (!parsed) return core::fail("WebDAV 地址无效");
  if (!reachable_safely(*parsed) || parsed->query || parsed->fragment || config.username.size() > max_username_bytes ||
      config.password.size() > max_password_bytes)
    return core::fail(kAddressRule);
  // The typed text is kept, not the parser's form; only a folder address
  // gets the file name.
  if (address.ends_with('/')) address += default_file_name;

  auto stored = read(vault);
  if (!stored) return stored.failure();
  const std::optional<State>& old = *stored;
  bool same_target =
      old && old->config.kind == config.kind && old->config.url == address && old->config.username == config.username;

  State next;
  next.config.kind = config.kind;
  next.config.url = address;
  next.config.username = config.username;
  next.config.automatic = config.automatic;
  // A new password always wins. An empty one reuses the stored one only for the same target;
  // otherwise it is refused.
  if (!config.password.empty()) {
    next.config.password = config.password;
  } else if (same_target) {
    next.config.password = old->config.password;
  } else {
    return core::fail("请输入 WebDAV 应用密码");
  }
  crypto::ScopedWipe<std::string> wipe_next(next.config.password);
  // A new target starts without a baseline, so the next run may create the remote file instead of
  // stopping on a deleted one. Stored conflicts are dropped either way.
  if (same_target) {
    next.baseline = old->baseline;
    next.lastSync = old->lastSync;
  }
  if (auto m = write(vault, next)) return core::fail(*m);
  return view(next, {});
}

}  // namespace corvanta::sync
