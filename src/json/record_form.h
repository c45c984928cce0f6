#pragma once
// The two JSON forms of a record, walked from one table of its members.
//
// Every record type is read from either an object whose keys are its member
// names or an array of its member values in declaration order, and written
// with its keys in declaration order. A record type describes its members
// once, in a `Table`: for each member its name, the member pointer, whether
// it is required, optional (a std::optional member: missing or null means
// absent) or defaulted (may be missing, then takes its default), and whether
// the writers leave it out when it is absent or empty. Four walks use the
// table, each taking it as a template argument (a constexpr table with
// static storage), so that names, member order and nested readers are
// compile-time constants:
//
//   read         both forms, refusing an unknown key, a key met twice in the
//                same object (a TextReader reports repeats, so the check is
//                ours), too many array elements, too few array elements and
//                a missing required key; every refusal throws json::Error;
//   write        declaration order, compact or pretty;
//   to_value     a generic value (keys sorted);
//   write_sorted compact text with the members of every object in ascending
//                byte order of their names: exactly the text that
//                json::write_compact(to_value(record)) gives, without
//                building the tree.
//
// A member that is itself a record (or a list or optional of records) names
// the function that reads one of them; writing it calls `write`,
// `to_value` and `write_sorted` of that record, found by argument-dependent
// lookup. The helpers after the walks serve the records whose JSON forms are
// still written by hand.
//
// Header-only, so that record modules at any level can use it.

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace json::form {

// Which members of a record were given.
template <std::size_t N>
using Met = std::bitset<N>;

// Builds a bit mask from member positions.
template <std::size_t N>
Met<N> members(std::initializer_list<std::size_t> positions) {
  Met<N> m;
  for (std::size_t p : positions) m.set(p);
  return m;
}

// Walks the two forms of a record by its key list (records whose reading is
// written by hand). `keys`: the member names in declaration order.
// `required`: the members that the object form must give. `min_elements`:
// the shortest array form. The caller reads each member's value in
// `read_member` and fills the defaults of the members that were not met.
template <std::size_t N, class ReadMember>
Met<N> read(json::Reader& r, const std::array<std::string_view, N>& keys, Met<N> required, std::size_t min_elements,
            ReadMember&& read_member) {
  Met<N> met;
  json::Token token = r.peek();
  if (token == json::Token::Object) {
    r.begin_object();
    std::string key;
    while (r.next_key(key)) {
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) {
          index = i;
          break;
        }
      }
      if (index == N) throw json::Error("unknown member " + key);
      if (met[index]) throw json::Error("repeated member " + key);
      read_member(index);
      met.set(index);
    }
    if ((required & ~met).any()) throw json::Error("missing member");
    return met;
  }
  if (token == json::Token::Array) {
    r.begin_array();
    std::size_t index = 0;
    while (r.next_element()) {
      if (index == N) throw json::Error("too many elements");
      read_member(index);
      met.set(index);
      ++index;
    }
    if (index < min_elements) throw json::Error("too few elements");
    return met;
  }
  throw json::Error("record must be an object or an array");
}

// ---- Member tables ---------------------------------------------------------

// When the writers leave a member out.
enum class Omit : std::uint8_t {
  never,
  when_absent,  // a std::optional member without a value
  when_empty,   // a list without elements
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_list : std::false_type {};
template <class T, class A>
struct is_list<std::vector<T, A>> : std::true_type {};

// Types that the walks read and write themselves; any other member type is
// a record and needs a reader function in its entry.
template <class T>
inline constexpr bool is_plain =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint64_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, json::Value> ||
    std::is_same_v<T, json::Object> || std::is_same_v<T, std::vector<std::string>>;

}  // namespace detail

// One member of record type `R`: its JSON name, the member pointer, and
// `ReadOne`, the reader of one nested record (std::nullptr_t for members of
// plain types). Built with `member(...)` and the modifiers below.
template <class R, class T, class ReadOne = std::nullptr_t>
struct Entry {
  using Record = R;
  using Type = T;

  std::string_view name;
  T R::*pointer;
  bool defaulted = false;
  // The default of a defaulted member; null keeps the member's initial
  // value (an empty text or list, or the initialiser of the record type).
  void (*fill)(T&) = nullptr;
  Omit omit = Omit::never;
  ReadOne read_one{};

  // May be missing from both forms; then takes its default.
  constexpr Entry with_default(void (*make)(T&) = nullptr) const {
    Entry e = *this;
    e.defaulted = true;
    e.fill = make;
    return e;
  }
  constexpr Entry omitted_when_absent() const {
    static_assert(detail::is_optional<T>::value);
    Entry e = *this;
    e.omit = Omit::when_absent;
    return e;
  }
  constexpr Entry omitted_when_empty() const {
    static_assert(detail::is_list<T>::value);
    Entry e = *this;
    e.omit = Omit::when_empty;
    return e;
  }
  // The member holds records (one, an optional one or a list of them), each
  // read by `read`.
  template <class X>
  constexpr Entry<R, T, X (*)(json::Reader&)> records(X (*read)(json::Reader&)) const {
    return {name, pointer, defaulted, fill, omit, read};
  }
};

// A member that the object form must give, or, for a std::optional member,
// may leave out or give as null (both mean absent).
template <class R, class T>
constexpr Entry<R, T> member(std::string_view name, T R::*pointer) {
  return {name, pointer};
}

// The members of one record type in declaration order, and the shortest
// array form it accepts (only a trailing run may be left out of an array,
// and which members may is each type's own rule).
template <class R, class... E>
struct Table {
  using Record = R;
  std::tuple<E...> entries;
  std::size_t min_elements;
  static constexpr std::size_t size = sizeof...(E);
};

template <class R, class... E>
constexpr Table<R, E...> table(std::size_t min_elements, E... entries) {
  static_assert((std::is_same_v<typename E::Record, R> && ...));
  return {{entries...}, min_elements};
}

namespace detail {

// ---- values of one member ----

template <class T, class ReadOne>
void read_item(json::Reader& r, ReadOne read_one, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = r.string();
  } else if constexpr (std::is_same_v<T, bool>) {
    out = r.boolean();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    out = r.u64();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    std::uint64_t v = r.u64();
    if (v > 0xFFFFFFFFull) throw json::Error("number out of range");
    out = static_cast<std::uint32_t>(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (r.peek() != json::Token::Number) throw json::Error("number expected");
    json::Number n = r.number();
    if (n.kind == json::Value::Kind::Signed) {
      out = n.i;
    } else if (n.kind == json::Value::Kind::Unsigned && n.u <= 0x7FFFFFFFFFFFFFFFull) {
      out = static_cast<std::int64_t>(n.u);
    } else {
      throw json::Error("integer out of range");
    }
  } else if constexpr (std::is_same_v<T, json::Value>) {
    out = r.value();  // null included
  } else if constexpr (std::is_same_v<T, json::Object>) {
    if (r.peek() != json::Token::Object) throw json::Error("object expected");
    json::Value v = r.value();
    out = std::move(v.as_object());
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    out = r.strings();
  } else if constexpr (is_optional<T>::value) {
    if (r.peek() == json::Token::Null) {
      r.null();
      out.reset();
    } else {
      typename T::value_type v{};
      read_item(r, read_one, v);
      out = std::move(v);
    }
  } else if constexpr (is_list<T>::value) {
    static_assert(!std::is_same_v<ReadOne, std::nullptr_t>, "a list of records needs its reader");
    out.clear();
    r.begin_array();
    while (r.next_element()) out.push_back(read_one(r));
  } else {
    static_assert(!std::is_same_v<ReadOne, std::nullptr_t>, "a record member needs its reader");
    out = read_one(r);
  }
}

// Writes one value; `sorted` selects the records' sorted walk.
template <bool sorted, class T>
void write_item(json::Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t>) {
    w.u64(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    w.i64(v);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    w.value(v);
  } else if constexpr (std::is_same_v<T, json::Object>) {
    w.begin_object();
    for (const auto& m : v) {
      w.key(m.key);
      w.value(m.value);
    }
    w.end_object();
  } else if constexpr (is_optional<T>::value) {
    if (v) {
      write_item<sorted>(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (is_list<T>::value) {
    w.begin_array();
    for (const auto& item : v) write_item<sorted>(w, item);
    w.end_array();
  } else if constexpr (sorted) {
    write_sorted(w, v);
  } else {
    write(w, v);
  }
}

template <class T>
json::Value item_value(const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint64_t> ||
                std::is_same_v<T, std::int64_t> || std::is_same_v<T, json::Value> || std::is_same_v<T, json::Object>) {
    return json::Value(v);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return json::Value(static_cast<std::uint64_t>(v));
  } else if constexpr (is_optional<T>::value) {
    return v ? item_value(*v) : json::Value(nullptr);
  } else if constexpr (is_list<T>::value) {
    json::Array a;
    a.reserve(v.size());
    for (const auto& item : v) a.push_back(item_value(item));
    return json::Value(std::move(a));
  } else {
    return to_value(v);
  }
}

template <class E>
bool left_out(const E& entry, const typename E::Type& v) {
  if constexpr (is_optional<typename E::Type>::value) {
    if (entry.omit == Omit::when_absent) return !v.has_value();
  }
  if constexpr (is_list<typename E::Type>::value) {
    if (entry.omit == Omit::when_empty) return v.empty();
  }
  return false;
}

// Calls `f(entry)` for the entry at run-time position `index`.
template <class Tab, class F, std::size_t... I>
void visit_at(const Tab& t, std::size_t index, F&& f, std::index_sequence<I...>) {
  (void)((index == I ? (f(std::get<I>(t.entries)), true) : false) || ...);
}

// Whether `key` is the name of member `I` of table `t`; the name's length and bytes are
// constants, so the compare is a few instructions instead of a call.
template <const auto& t, std::size_t I>
inline bool is_name(std::string_view key) {
  constexpr std::string_view name = std::get<I>(t.entries).name;
  return key.size() == name.size() && __builtin_memcmp(key.data(), name.data(), name.size()) == 0;
}

// The positions of a table's members in ascending byte order of their names.
template <class Tab, std::size_t... I>
constexpr std::array<std::size_t, Tab::size> sorted_positions(const Tab& t, std::index_sequence<I...>) {
  std::array<std::string_view, Tab::size> names{std::get<I>(t.entries).name...};
  std::array<std::size_t, Tab::size> order{I...};
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (!(names[order[i - 1]] < names[order[i]])) throw "a member name is given twice";  // stops the compile
  }
  return order;
}

}  // namespace detail

// Reads a record of `t`'s type. The table is a template argument so that
// its names and nested readers are constants where the reader is compiled:
// the key comparisons become fixed-length compares.
template <const auto& t>
auto read(json::Reader& r) {
  using Tab = std::remove_cvref_t<decltype(t)>;
  typename Tab::Record out{};
  constexpr std::size_t n = Tab::size;
  constexpr auto positions = std::make_index_sequence<n>{};
  Met<n> met;
  auto read_at = [&](std::size_t index) {
    detail::visit_at(
        t, index, [&](const auto& entry) { detail::read_item(r, entry.read_one, out.*entry.pointer); }, positions);
    met.set(index);
  };
  json::Token token = r.peek();
  if (token == json::Token::Object) {
    r.begin_object();
    std::string key;
    // Keys usually come in declaration order (our writers put them so):
    // the member after the last one met is tried first, then all of them.
    // Names are unique, so both find the same member.
    std::size_t expected = 0;
    while (r.next_key(key)) {
      std::size_t index = n;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool found = ((expected == I && detail::is_name<t, I>(key) ? (index = I, true) : false) || ...);
        if (!found) (void)((detail::is_name<t, I>(key) ? (index = I, true) : false) || ...);
      }
      (positions);
      if (index == n) throw json::Error("unknown member " + key);
      expected = index + 1;
      if (met[index]) throw json::Error("repeated member " + key);
      read_at(index);
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool missing = ((!met[I] && !std::get<I>(t.entries).defaulted &&
                       !detail::is_optional<typename std::tuple_element_t<I, decltype(t.entries)>::Type>::value) ||
                      ...);
      if (missing) throw json::Error("missing member");
    }
    (positions);
  } else if (token == json::Token::Array) {
    r.begin_array();
    std::size_t index = 0;
    while (r.next_element()) {
      if (index == n) throw json::Error("too many elements");
      read_at(index);
      ++index;
    }
    if (index < t.min_elements) throw json::Error("too few elements");
  } else {
    throw json::Error("record must be an object or an array");
  }
  // Defaults of the members not given, in declaration order.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const auto& entry = std::get<I>(t.entries);
          if (!met[I] && entry.fill != nullptr) entry.fill(out.*entry.pointer);
        }(),
        ...);
  }
  (positions);
  return out;
}

// Writes a record's members in declaration order.
template <const auto& t, class R>
void write(json::Writer& w, const R& record) {
  w.begin_object();
  std::apply(
      [&](const auto&... entry) {
        (
            [&] {
              const auto& v = record.*entry.pointer;
              if (detail::left_out(entry, v)) return;
              w.key(entry.name);
              detail::write_item<false>(w, v);
            }(),
            ...);
      },
      t.entries);
  w.end_object();
}

// The record as a generic value: the same members as `write`. The members
// are appended in ascending byte order of their names, which is the order
// an object keeps, so no member is searched for or moved.
template <const auto& t, class R>
json::Value to_value(const R& record) {
  using Tab = std::remove_cvref_t<decltype(t)>;
  static constexpr auto order = detail::sorted_positions(t, std::make_index_sequence<Tab::size>{});
  json::Object o;
  std::vector<json::Member>& members = o.members();
  members.reserve(Tab::size);
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          const auto& entry = std::get<order[K]>(t.entries);
          const auto& v = record.*entry.pointer;
          if (detail::left_out(entry, v)) return;
          members.push_back(json::Member{std::string(entry.name), detail::item_value(v)});
        }(),
        ...);
  }
  (std::make_index_sequence<Tab::size>{});
  return json::Value(std::move(o));
}

// Writes a record's members in ascending byte order of their names, nested
// records by their own `write_sorted`.
template <const auto& t, class R>
void write_sorted(json::Writer& w, const R& record) {
  using Tab = std::remove_cvref_t<decltype(t)>;
  static constexpr auto order = detail::sorted_positions(t, std::make_index_sequence<Tab::size>{});
  w.begin_object();
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          const auto& entry = std::get<order[K]>(t.entries);
          const auto& v = record.*entry.pointer;
          if (detail::left_out(entry, v)) return;
          w.key(entry.name);
          detail::write_item<true>(w, v);
        }(),
        ...);
  }
  (std::make_index_sequence<Tab::size>{});
  w.end_object();
}

// ---- Helpers of hand-written forms -----------------------------------------

// A text that may be null (absent).
inline std::optional<std::string> optional_text(json::Reader& r) {
  if (r.peek() == json::Token::Null) {
    r.null();
    return std::nullopt;
  }
  return r.string();
}

// A list of texts; null is refused.
inline std::vector<std::string> texts(json::Reader& r) { return r.strings(); }

// A list of records, each read by `read_one`; null is refused.
template <class ReadOne>
auto list(json::Reader& r, ReadOne&& read_one) -> std::vector<decltype(read_one(r))> {
  std::vector<decltype(read_one(r))> out;
  r.begin_array();
  while (r.next_element()) out.push_back(read_one(r));
  return out;
}

// An unsigned integer that must fit in 32 bits.
inline std::uint32_t u32(json::Reader& r) {
  std::uint64_t v = r.u64();
  if (v > 0xFFFFFFFFull) throw json::Error("number out of range");
  return static_cast<std::uint32_t>(v);
}

// A signed 64-bit integer written without fraction or exponent.
inline std::int64_t i64(json::Reader& r) {
  if (r.peek() != json::Token::Number) throw json::Error("number expected");
  json::Number n = r.number();
  if (n.kind == json::Value::Kind::Signed) return n.i;
  if (n.kind == json::Value::Kind::Unsigned && n.u <= 0x7FFFFFFFFFFFFFFFull) return static_cast<std::int64_t>(n.u);
  throw json::Error("integer out of range");
}

// Writes an optional text as the text or null.
inline void optional_text(json::Writer& w, const std::optional<std::string>& v) {
  if (v) {
    w.string(*v);
  } else {
    w.null();
  }
}

inline void texts(json::Writer& w, const std::vector<std::string>& v) {
  w.begin_array();
  for (const auto& s : v) w.string(s);
  w.end_array();
}

// True when every number inside `v` is finite, so that it can be written as
// JSON. Values read from JSON always are; values built in code may not be.
inline bool writable(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Double: return std::isfinite(v.as_double());
    case json::Value::Kind::Array:
      for (const auto& e : v.as_array())
        if (!writable(e)) return false;
      return true;
    case json::Value::Kind::Object:
      for (const auto& m : v.as_object())
        if (!writable(m.value)) return false;
      return true;
    default: return true;
  }
}

// Generic values of the same members.
inline json::Value optional_value(const std::optional<std::string>& v) {
  return v ? json::Value(*v) : json::Value(nullptr);
}

inline json::Value texts_value(const std::vector<std::string>& v) {
  json::Array a;
  a.reserve(v.size());
  for (const auto& s : v) a.emplace_back(s);
  return json::Value(std::move(a));
}

}  // namespace json::form
