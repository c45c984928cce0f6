// NodeReader: the Reader over a document node, with the semantics that
// ValueReader has over the same value as a generic value.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "json/document.h"
#include "json/scan.h"

namespace json {

namespace {

using scan::fail;

// The reading order of an object whose keys are not given strictly
// ascending: the members' offsets from the object's first word, sorted by
// key with ties in the order given, then each key's last member only. The
// offsets take four bytes each while the object spans fewer than 2^32 words.
class MemberOrder {
 public:
  MemberOrder() = default;

  // `walk(add)` calls add(offset) for each member in the order given.
  template <class Walk, class KeyAt>
  MemberOrder(std::size_t count, std::uint64_t span, Walk walk, KeyAt key_at) {
    if (span <= 0xFFFFFFFFull) {
      fill(narrow_, count, walk, key_at);
    } else {
      fill(wide_, count, walk, key_at);
    }
  }

  std::size_t size() const { return narrow_.empty() ? wide_.size() : narrow_.size(); }
  std::uint64_t operator[](std::size_t i) const { return narrow_.empty() ? wide_[i] : narrow_[i]; }

 private:
  template <class Offset, class Walk, class KeyAt>
  static void fill(std::vector<Offset>& order, std::size_t count, Walk walk, KeyAt key_at) {
    order.reserve(count);
    walk([&](std::uint64_t offset) { order.push_back(static_cast<Offset>(offset)); });
    // Offsets grow in the order given, so comparing them breaks ties the way
    // a stable sort would, without its buffer.
    std::sort(order.begin(), order.end(), [&](Offset a, Offset b) {
      int c = key_at(a).compare(key_at(b));
      return c < 0 || (c == 0 && a < b);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && key_at(order[i + 1]) == key_at(order[i])) continue;
      order[kept++] = order[i];
    }
    order.resize(kept);
    order.shrink_to_fit();
  }

  std::vector<std::uint32_t> narrow_;
  std::vector<std::uint64_t> wide_;
};

}  // namespace

struct NodeReader::Frame {
  Frame(Node v, bool is_object) : container(v), object(is_object), next(v.at_ + 1), end(v.after()) {}

  Node container;
  bool object;
  bool pending = false;  // the announced value is not consumed yet
  Node announced;
  // Lists, and objects whose keys are given strictly ascending: the next
  // element or member in place, and the end of the container.
  const std::uint64_t* next;
  const std::uint64_t* end;
  // Other objects: the members in reading order.
  bool reordered = false;
  MemberOrder order;
  std::size_t index = 0;
};

NodeReader::NodeReader(Node root) : root_(root) {}
NodeReader::~NodeReader() = default;

Node NodeReader::current() {
  if (stack_.empty()) {
    if (root_done_) fail("no value left");
    return root_;
  }
  const Frame& top = stack_.back();
  if (!top.pending) fail("no member announced");
  return top.announced;
}

void NodeReader::consume() {
  if (stack_.empty())
    root_done_ = true;
  else
    stack_.back().pending = false;
}

bool NodeReader::close() {
  stack_.pop_back();
  consume();
  return false;
}

Token NodeReader::peek() { return current().token(); }

void NodeReader::null() {
  if (!current().is_null()) fail("null expected");
  consume();
}

bool NodeReader::boolean() {
  Node v = current();
  if (!v.is_bool()) fail("boolean expected");
  consume();
  return v.as_bool();
}

std::string NodeReader::string() {
  Node v = current();
  if (!v.is_string()) fail("string expected");
  consume();
  return std::string(v.as_string());
}

Number NodeReader::number() {
  Node v = current();
  if (!v.is_number()) fail("number expected");
  Number n = v.number();
  consume();
  return n;
}

void NodeReader::begin_object() {
  Node v = current();
  if (!v.is_object()) fail("object expected");
  Frame frame(v, true);
  // Keys given strictly ascending (as every writer of this layer writes
  // them) are read in place; any other object gets its reading order.
  bool ascending = true;
  std::string_view previous;
  bool first = true;
  for (NodeMember m : v.members()) {
    if (!first && !(previous < m.key)) {
      ascending = false;
      break;
    }
    previous = m.key;
    first = false;
  }
  if (!ascending) {
    const std::uint64_t* base = v.at_;
    const detail::Tape* tape = v.tape_;
    const std::uint64_t* end = frame.end;
    auto walk = [&](auto add) {
      for (const std::uint64_t* at = base + 1; at != end; at = Node(tape, at + 2).after())
        add(static_cast<std::uint64_t>(at - base));
    };
    auto key_at = [base, tape](std::uint64_t offset) { return Node(tape, base + offset).as_string(); };
    frame.reordered = true;
    frame.order = MemberOrder(v.size(), static_cast<std::uint64_t>(end - base), walk, key_at);
  }
  stack_.push_back(std::move(frame));
}

bool NodeReader::next_key(std::string& key) {
  if (stack_.empty() || !stack_.back().object) throw std::logic_error("json: next_key outside an object");
  Frame& top = stack_.back();
  if (top.pending) fail("member value not consumed");
  if (top.reordered ? top.index == top.order.size() : top.next == top.end) return close();
  const std::uint64_t* at;
  if (top.reordered) {
    at = top.container.at_ + top.order[top.index++];
  } else {
    at = top.next;
    top.next = Node(top.container.tape_, at + 2).after();
  }
  key.assign(Node(top.container.tape_, at).as_string());
  top.announced = Node(top.container.tape_, at + 2);
  top.pending = true;
  return true;
}

void NodeReader::begin_array() {
  Node v = current();
  if (!v.is_array()) fail("list expected");
  stack_.emplace_back(v, false);
}

bool NodeReader::next_element() {
  if (stack_.empty() || stack_.back().object) throw std::logic_error("json: next_element outside a list");
  Frame& top = stack_.back();
  if (top.pending) fail("element not consumed");
  if (top.next == top.end) return close();
  top.announced = Node(top.container.tape_, top.next);
  top.next = top.announced.after();
  top.pending = true;
  return true;
}

Value NodeReader::value() {
  Node v = current();
  consume();
  return v.to_value();
}

void NodeReader::skip() {
  current();
  consume();
}

std::vector<std::uint8_t> NodeReader::bytes() {
  Node v = current();
  if (!v.is_array()) fail("list expected");
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (Node e : v.elements()) {
    if (!e.is_number()) fail("byte expected");
    Number n = e.number();
    if (n.kind != Value::Kind::Unsigned || n.u > 255) fail("byte expected");
    out.push_back(static_cast<std::uint8_t>(n.u));
  }
  consume();
  return out;
}

}  // namespace json
