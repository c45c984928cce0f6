#pragma once
// A parsed JSON document in compact form.
//
// `json::parse` builds a tree of `Value`s, about forty bytes per value and a
// heap block per list, object and long text. A `Document` keeps the same
// document as a flat tape of 8-byte words over the text it was parsed from:
//
//   null, false, true        one word
//   integer 0 .. 2^60-1      one word holding the value
//   any other number         one word holding its offset in the text; the
//                            number is scanned again when it is read
//   text                     two words: offset and length of its bytes, in
//                            the document's text when it has no escape,
//                            else in a side buffer of decoded texts
//   list, object             one word: the words the container spans; then
//                            the elements, or each member's key and value
//
// Parsing accepts and refuses exactly the documents that `json::parse`
// accepts and refuses (white space, depth, UTF-8, escapes, numbers); the
// tokens are scanned by the same code. Objects keep their members as given,
// repeats included; `Node::find`, `Node::to_value` and `NodeReader` see each
// key once with the value given last, like a generic `Value`.
//
// The text must outlive the document and every node taken from it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "json/reader.h"
#include "json/value.h"

namespace json {

namespace detail {
struct Tape;
}

class Node;

// One member of an object as given: its key and its value.
struct NodeMember;

// A value inside a document (or a null of its own, for a missing value).
// Cheap to copy; valid while its document lives.
class Node {
 public:
  // The null value, outside any document.
  Node();

  Token token() const;
  bool is_null() const { return token() == Token::Null; }
  bool is_bool() const { return token() == Token::Bool; }
  bool is_number() const { return token() == Token::Number; }
  bool is_string() const { return token() == Token::String; }
  bool is_array() const { return token() == Token::Array; }
  bool is_object() const { return token() == Token::Object; }

  // Accessors; calling the wrong one is a programming fault.
  bool as_bool() const;
  Number number() const;
  // The decoded text.
  std::string_view as_string() const;
  // Elements of a list, members of an object (repeats included); counted
  // by stepping over them.
  std::size_t size() const;

  // Object member lookup: the value given last for `key`; nullopt when this
  // is no object or has no such key.
  std::optional<Node> find(std::string_view key) const;

  // The value as a generic value (objects sorted, each key once, the value
  // given last kept).
  Value to_value() const;

  template <class Item>
  class Iterator;
  using ElementIterator = Iterator<Node>;
  using MemberIterator = Iterator<NodeMember>;
  template <class It>
  struct Range {
    It first, last;
    It begin() const { return first; }
    It end() const { return last; }
  };
  // A list's elements in order.
  Range<ElementIterator> elements() const;
  // An object's members in the order given, repeats included.
  Range<MemberIterator> members() const;

 private:
  friend class Document;
  friend class NodeReader;
  Node(const detail::Tape* tape, const std::uint64_t* at) : tape_(tape), at_(at) {}
  // The node after this one and everything inside it.
  const std::uint64_t* after() const;
  const detail::Tape* tape_;
  const std::uint64_t* at_;
};

struct NodeMember {
  std::string_view key;
  Node value;
};

// Steps through a list's elements (Item = Node) or an object's members
// (Item = NodeMember).
template <class Item>
class Node::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Item;
  using difference_type = std::ptrdiff_t;
  using pointer = const Item*;
  using reference = Item;

  Iterator() = default;
  Item operator*() const {
    if constexpr (std::is_same_v<Item, NodeMember>) {
      return NodeMember{Node(tape_, at_).as_string(), Node(tape_, at_ + 2)};
    } else {
      return Node(tape_, at_);
    }
  }
  Iterator& operator++() {
    // A member is its key (two words) and its value.
    at_ = Node(tape_, std::is_same_v<Item, NodeMember> ? at_ + 2 : at_).after();
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

 private:
  friend class Node;
  Iterator(const detail::Tape* tape, const std::uint64_t* at) : tape_(tape), at_(at) {}
  const detail::Tape* tape_ = nullptr;
  const std::uint64_t* at_ = nullptr;  // the element, or the member's key
};

class Document {
 public:
  // Parses a whole document by the rules of `json::parse`; nullopt when it
  // is refused. `text` must outlive the document.
  static std::optional<Document> parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const;

  // Memory the document holds beyond its text, in bytes (tape and decoded
  // texts as written).
  std::size_t footprint() const;

 private:
  Document();
  std::unique_ptr<detail::Tape> tape_;
};

// Walks a node with the semantics of `ValueReader` over the same value as a
// generic value: object keys are announced in ascending byte order, each
// once, with the value given last.
class NodeReader final : public Reader {
 public:
  explicit NodeReader(Node root);
  ~NodeReader() override;

  Token peek() override;
  void null() override;
  bool boolean() override;
  std::string string() override;
  Number number() override;
  void begin_object() override;
  bool next_key(std::string& key) override;
  void begin_array() override;
  bool next_element() override;
  Value value() override;
  void skip() override;
  std::vector<std::uint8_t> bytes() override;

 private:
  struct Frame;
  Node current();
  void consume();
  // Ends the innermost container; answers false for next_key/next_element.
  bool close();
  Node root_;
  bool root_done_ = false;
  std::vector<Frame> stack_;
};

// Runs `read` over a node; nullopt when any rule fails.
template <class F>
auto read_node(Node node, F&& read) -> std::optional<decltype(read(std::declval<Reader&>()))> {
  try {
    NodeReader r(node);
    return read(static_cast<Reader&>(r));
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace json
