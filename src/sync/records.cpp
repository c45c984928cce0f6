// JSON forms of the sync settings, the sync state and the status.

#include "sync/records.h"

#include "domain/records/snapshot_json.h"
#include "json/record_form.h"

namespace corvanta::sync {

namespace {

namespace form = json::form;
using form::member;

// Five elements, one per member, so the array form needs every one. In the object form `kind`
// alone may be left out and then keeps its initial value. The other four are required in both
// forms.
constexpr auto config_form =
    form::table<Config>(5,                                             // every element
                        member("kind", &Config::kind).with_default(),  // "webdav", the initial value
                        member("url", &Config::url), member("username", &Config::username),
                        member("password", &Config::password), member("automatic", &Config::automatic));

// Three elements, so the array form needs `config`, `baseline` and `lastSync`. `conflicts` comes
// last, so it is the one member an array may omit. The nested settings go through read_config and
// the baseline through the snapshot reader, so their own rules apply inside.
constexpr auto state_form =
    form::table<State>(3,  // `conflicts` may be left out
                       member("config", &State::config).records(read_config),
                       member("baseline", &State::baseline).records(domain::read_snapshot),
                       member("lastSync", &State::lastSync), member("conflicts", &State::conflicts).with_default());

// Only ever turned into a generic value; never read.
constexpr auto status_form = form::table<Status>(
    7, member("configured", &Status::configured), member("kind", &Status::kind), member("url", &Status::url),
    member("username", &Status::username), member("automatic", &Status::automatic),
    member("lastSync", &Status::lastSync), member("conflicts", &Status::conflicts));

}  // namespace

std::string webdav() { return std::string(webdav_kind); }

// A refusal from the form throws json::Error to the caller.
Config read_config(json::Reader& r) { return form::read<config_form>(r); }

std::optional<Config> read_config(const json::Value& v) {
  // The lambda names the Reader overload, because the overloaded name read_config on its own
  // cannot be passed as one function.
  return json::read_value(v, [](json::Reader& r) { return read_config(r); });
}

void write(json::Writer& w, const Config& c) { form::write<config_form>(w, c); }

State read_state(json::Reader& r) { return form::read<state_form>(r); }

std::optional<State> read_state(std::string_view bytes) {
  // sync::read in settings.cpp hands the opened state bytes here and reports an empty result as
  // damaged settings.
  return json::read_document(bytes, [](json::Reader& r) { return read_state(r); });
}

void write(json::Writer& w, const State& s) { form::write<state_form>(w, s); }

// Nothing catches here, so the writer's std::logic_error for an unwritable value reaches the
// caller.
std::string write_compact(const State& s) {
  std::string out;
  json::Writer w(out);
  write(w, s);
  return out;
}

// The only use of status_form; keys come out sorted, not in the declared order.
json::Value to_value(const Status& s) { return form::to_value<status_form>(s); }

}  // namespace corvanta::sync
