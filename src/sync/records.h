#pragma once
// The sync settings, the sealed sync state and the status the front-end is
// shown, with their JSON forms.
//
// The module lives in `corvanta::sync`: a top-level namespace `sync` would
// collide with the POSIX function sync() of <unistd.h> in any translation
// unit that includes both.
//
// Readers take a json::Reader and accept the object form and the array
// form; a refusal throws json::Error, whose text is internal. Writers write
// the declared key order as compact text. `Config` and `State` carry the
// password and are written only into the sealed state file; `Status` never
// holds it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records/snapshot.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace corvanta::sync {

// The file name added to a sync address that ends in "/".
inline constexpr std::string_view default_file_name = "corvanta.varnel-backup.json";

inline constexpr std::string_view webdav_kind = "webdav";
inline constexpr std::string_view server_kind = "server";

// "webdav", the default of `Config::kind`.
std::string webdav();

struct Config {
  std::string kind = std::string(webdav_kind);  // "webdav" or "server"
  std::string url;                              // the remote file's address as stored
  std::string username;                         // WebDAV user name; empty for a server
  std::string password;                         // app password, or the server's bearer token
  bool automatic = false;                       // whether the maintenance loop syncs on its own

  friend bool operator==(const Config&, const Config&) = default;
};

struct State {
  Config config;
  // The portable collection both sides held after the last successful sync.
  std::optional<domain::Snapshot> baseline;
  std::optional<std::string> lastSync;
  // Labels of the conflicts the last sync without a chosen side found.
  std::vector<std::string> conflicts;

  friend bool operator==(const State&, const State&) = default;
};

struct Status {
  bool configured = false;
  std::string kind = std::string(webdav_kind);
  std::string url;
  std::string username;
  bool automatic = false;
  std::optional<std::string> lastSync;
  std::vector<std::string> conflicts;

  friend bool operator==(const Status&, const Status&) = default;
};

// Config: `url`, `username`, `password` and `automatic` required, `kind`
// defaults to "webdav"; the array form needs all five. Nothing beyond the
// form is checked here.
Config read_config(json::Reader& r);
std::optional<Config> read_config(const json::Value& v);
void write(json::Writer& w, const Config& c);

// State: only `config` required in the object form (no baseline, no time,
// no conflicts when absent; null baseline and time mean none); the array
// form needs `config`, `baseline` and `lastSync`.
State read_state(json::Reader& r);
std::optional<State> read_state(std::string_view bytes);
void write(json::Writer& w, const State& s);
// Compact text; throws std::logic_error when a value cannot be written.
std::string write_compact(const State& s);

// Status as a generic value (keys sorted): automatic, configured,
// conflicts, kind, lastSync, url, username.
json::Value to_value(const Status& s);

}  // namespace corvanta::sync
