/*
 * Parses URL strings, optionally against a base URL, with a state machine modelled on the basic
 * URL parser of the URL Standard, and serializes the resulting Url. `parse` decodes the input to
 * code points, trims it and drops tabs and newlines, then `Parser::run` feeds one code point per
 * step, plus an end-of-input step, to `step`. A state hands a code point on to the next state by
 * moving `p_` back one so the loop offers it again. `buffer_` collects code points for whichever
 * of scheme, authority, host, port or query is in progress; hosts go through `parse_host` and
 * paths, queries and fragments through `percent_encode`.
 */
#include "url/url.h"

#include "text/utf8.h"
#include "url/host.h"
#include "url/percent.h"

namespace url {

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Segments are tested after percent-encoding, and '%' is not in the path set, so an input "%2e"
// reaches here literally and is matched case-insensitively as a dot.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// The code points from `p` on start with a drive letter that is followed by
// nothing or by one of / \ ? #.
bool starts_with_windows_drive_letter(std::u32string_view input, std::size_t p) {
  if (input.size() < p + 2) return false;
  if (!is_ascii_alpha(input[p]) || (input[p + 1] != ':' && input[p + 1] != '|')) return false;
  if (input.size() == p + 2) return true;
  const char32_t c = input[p + 2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Strips leading and trailing C0 controls and spaces, and removes every tab
// and newline.
std::u32string preprocess(std::string_view input) {
  // Ill-formed UTF-8 decodes to U+FFFD, so the parser only ever sees code points.
  std::u32string decoded = text::decode(input);
  // Everything up to U+0020, C0 controls and space, is trimmed from both ends.
  std::size_t begin = 0, end = decoded.size();
  while (begin < end && decoded[begin] <= 0x20) ++begin;
  while (end > begin && decoded[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != 0x09 && c != 0x0A && c != 0x0D) out.push_back(c);
  }
  return out;
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// One run of the basic URL parser. The pointer is signed because several
// states step it back before the start ("start over").
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    // `p_` advances after every step, including steps that moved it back, so moving back by one
    // re-offers the same code point to the new state; the loop ends only after a step leaves `p_`
    // at or past the end, which gives the current state a kEof step.
    for (;; ++p_) {
      const char32_t c = at(p_);
      if (!step(c)) return std::nullopt;
      if (p_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  char32_t at(std::ptrdiff_t i) const {
    // Positions before the start, after a start over, and past the end both read as kEof.
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size()) ? input_[static_cast<std::size_t>(i)] : kEof;
  }
  // The code points after the current one start with `c`.
  bool remaining_starts_with(char32_t c) const { return at(p_ + 1) == c; }
  bool special() const { return is_special_scheme(url_.scheme); }
  bool ends_authority(char32_t c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  bool step(char32_t c) {
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          // A first code point that is not a letter means there is no scheme; the code point is
          // re-read in the NoScheme state.
          --p_;
        }
        return true;

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          url_.scheme = text::encode(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++p_;
          } else {
            // Engages `opaque_path` with an empty string so later OpaquePath steps can append to
            // it.
            url_.opaque_path = std::string();
            state_ = State::OpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::NoScheme;
          // Not a scheme after all, e.g. "a b": the loop's increment turns -1 into position 0, so
          // the whole input is read again without a scheme.
          p_ = -1;
        }
        return true;

      case State::NoScheme:
        // Input without a scheme needs a base; a base with an opaque path only accepts a bare
        // fragment, as in "#x" against "mailto:a".
        if (!base_ || (base_->has_opaque_path() && c != '#')) return false;
        if (base_->has_opaque_path() && c == '#') {
          url_.scheme = base_->scheme;
          url_.opaque_path = base_->opaque_path;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (base_->scheme != "file") {
          state_ = State::Relative;
          --p_;
        } else {
          state_ = State::File;
          --p_;
        }
        return true;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state_ = State::Relative;
          --p_;
        }
        return true;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::Relative:
        url_.scheme = base_->scheme;
        // Without a leading slash the result starts as a copy of the base and '?', '#' or a path
        // segment replaces its tail; at end of input, e.g. an empty string, it is the base without
        // its fragment.
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // A relative segment such as "c" against "/a/b" drops "b" first, giving "/a/c".
            shorten_path(url_);
            state_ = State::Path;
            --p_;
          }
        }
        return true;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --p_;
        }
        return true;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t b : buffer_) {
            // Only the first ':' splits; later colons are percent-encoded into the password.
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(password_token_seen_ ? url_.password : url_.username, b, EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::Host:
        // Colons inside brackets belong to an IPv6 address, so "[::1]:8080" splits only at the
        // colon after ']'.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special());
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (ends_authority(c)) {
          --p_;
          // Special schemes need a non-empty host; for other schemes an empty buffer becomes an
          // empty opaque host.
          if (special() && buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special());
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        return true;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(c);
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer_) {
              // Checked after each digit, so the value never passes 655359 and long digit runs
              // fail early.
              port = port * 10 + (d - '0');
              if (port > 65535) return false;
            }
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --p_;
        } else {
          return false;
        }
        return true;

      case State::File:
        url_.scheme = "file";
        // Starts with an empty host; the base's host replaces it only when the base is also a file
        // URL.
        url_.host = Host{};
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // Input that starts with a drive letter replaces the base path entirely; otherwise it
            // resolves against the base's directory.
            if (!starts_with_windows_drive_letter(input_, static_cast<std::size_t>(p_))) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state_ = State::Path;
            --p_;
          }
        } else {
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(input_, static_cast<std::size_t>(p_)) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_windows_drive_letter(text::encode(buffer_))) {
            // The drive letter is not a host: it starts the first path
            // segment instead.
            path_buffer_ = text::encode(buffer_);
            buffer_.clear();
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host = Host{};
            state_ = State::PathStart;
          } else {
            auto host = parse_host(buffer_, !special());
            if (!host) return false;
            if (host->kind == HostKind::Domain && host->name == "localhost") *host = Host{};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          // Special schemes consume one leading slash or backslash, which Path would otherwise
          // read as the end of an empty segment.
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          // Non-special paths skip a leading '/' as well; at end of input nothing is added and the
          // path stays empty.
          if (c != '/') --p_;
        }
        return true;

      case State::Path:
        if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          std::string segment = std::move(path_buffer_);
          path_buffer_.clear();
          if (is_double_dot(segment)) {
            shorten_path(url_);
            // A ".." or "." at the end or before '?' or '#' still leaves an empty last segment, so
            // "/a/b/.." gives "/a/", not "/a".
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot(segment)) {
            if (!slash) url_.path.emplace_back();
          } else {
            // The first segment of a file path is normalized from "C|" to "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(segment)) segment[1] = ':';
            url_.path.push_back(std::move(segment));
          }
          if (c == '?') {
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else {
          // Code points are encoded as they arrive, so `path_buffer_` always holds the final
          // segment text.
          percent_encode(path_buffer_, c, EncodeSet::Path);
        }
        return true;

      case State::OpaquePath:
        if (c == '?') {
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          // Opaque paths only escape controls and non-ASCII, so "mailto:a b" keeps its space.
          percent_encode(*url_.opaque_path, c, EncodeSet::C0Control);
        }
        return true;

      case State::Query:
        if (c == '#' || c == kEof) {
          // The buffered query is encoded at '#' or end of input; special schemes use the set that
          // also escapes the apostrophe.
          const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (char32_t b : buffer_) percent_encode(*url_.query, b, set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::Fragment:
        if (c != kEof) percent_encode(*url_.fragment, c, EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t p_ = 0;
  // Shared by the scheme, authority, host, port and query states; each clears it when its part
  // ends, so the next state starts empty.
  std::u32string buffer_;
  // The path segment being built, already percent-encoded.
  std::string path_buffer_;
  // Set by the first '@' in the authority; a later '@' then re-adds "%40" and an empty host after
  // it fails.
  bool at_sign_seen_ = false;
  // Tracks an open '[' in the Host state so colons inside it do not start the port.
  bool inside_brackets_ = false;
  // Set by the first ':' of the credentials; everything after it goes to the password.
  bool password_token_seen_ = false;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> parse(std::string_view input, const Url* base) { return Parser(preprocess(input), base).run(); }

bool Url::is_special() const { return is_special_scheme(scheme); }

bool Url::cannot_have_username_password_port() const {
  // No host, an empty host or the file scheme each rule out credentials and a port.
  return !host || host->kind == HostKind::Empty || scheme == "file";
}

std::string Url::host_text() const { return host ? serialize_host(*host) : std::string(); }

std::string Url::host_and_port() const {
  std::string out = host_text();
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<std::uint16_t> Url::port_or_default() const { return port ? port : default_port(scheme); }

std::string Url::pathname() const {
  // An opaque path is returned as stored; otherwise each segment gets a leading '/', so an empty
  // list gives "" and the segments a and "" give "/a/".
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      // An empty password is left out together with its colon.
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += host_and_port();
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "web+demo:/.//p" from reading back as a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // The port appears only when it differs from the default, since the parser drops default ports.
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp")
    return scheme + "://" + host_and_port();
  return "null";
}

}  // namespace url
