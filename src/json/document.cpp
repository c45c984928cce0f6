/*
 * Builds and reads the flat word tape of a parsed JSON document. Parser walks the text once and
 * pushes tagged 64-bit words into Tape::words, copying into Tape::decoded only the strings that
 * have escapes. Each container's header word is left blank and filled with its span when the
 * container closes. Node is a pointer into those words: it reads its word's tag and, for text, the
 * length word after it, and it jumps over a subtree in one step. Document::parse owns the tape,
 * turns a parse Error into nullopt and seals both buffers at their written sizes.
 */
#include "json/document.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "json/pages.h"
#include "json/scan.h"

namespace json {

namespace detail {

// Word tags, in the top four bits of each word.
enum Tag : std::uint64_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kUnsigned = 3,  // payload: the value
  kNumber = 4,    // payload: offset of the number in the text
  kText = 5,      // payload: offset in the text; next word: length
  kDecoded = 6,   // payload: offset in the decoded texts; next word: length
  kArray = 7,     // payload: words spanned, this one included
  kObject = 8,    // payload: words spanned, this one included
};

// The tag takes the top 4 bits, so payloads hold at most 2^60-1; an integer such as 2^60 is stored
// as kNumber and scanned again when read.
constexpr int tag_shift = 60;
constexpr std::uint64_t payload_mask = (std::uint64_t{1} << tag_shift) - 1;

constexpr Tag tag_of(std::uint64_t word) { return static_cast<Tag>(word >> tag_shift); }
constexpr std::uint64_t payload_of(std::uint64_t word) { return word & payload_mask; }
constexpr std::uint64_t make(Tag tag, std::uint64_t payload) {
  return (static_cast<std::uint64_t>(tag) << tag_shift) | payload;
}

struct Tape {
  std::string_view text;
  Pages words;
  std::size_t word_count = 0;
  Pages decoded;
  std::size_t decoded_size = 0;

  Tape() = default;
  Tape(const Tape&) = delete;
  Tape& operator=(const Tape&) = delete;
  // Decoded texts may hold a password: zeroed before the pages go back.
  ~Tape() {
    if (decoded_size != 0) std::memset(decoded.data(), 0, decoded_size);
  }

  const std::uint64_t* word(std::size_t index) const {
    return reinterpret_cast<const std::uint64_t*>(words.data()) + index;
  }
};

namespace {

using scan::fail;
using scan::is_digit;
using scan::is_ws;

// Reports whether a string had any escape; keeps no text.
struct EscapeProbe {
  bool escaped = false;
  void append(const char*, const char*) {}
  void push_back(char) { escaped = true; }
};

// Appends a string's decoded text to the tape's decoded texts.
struct DecodedSink {
  Tape& tape;
  // data() is read again after every reserve rather than kept, so bytes always go to the current
  // storage.
  void reserve(std::size_t more) {
    if (tape.decoded_size + more > tape.decoded.capacity()) tape.decoded.reserve(tape.decoded_size + more);
  }
  void append(const char* first, const char* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n == 0) return;
    reserve(n);
    std::memcpy(tape.decoded.data() + tape.decoded_size, first, n);
    tape.decoded_size += n;
  }
  void push_back(char c) {
    reserve(1);
    tape.decoded.data()[tape.decoded_size++] = c;
  }
};

// Fills a tape from text by the grammar of TextReader::value(): the same
// scanners, the same order of checks, the same depth limit.
class Parser {
 public:
  // Every offset in the words is counted from begin_, the start of tape.text.
  explicit Parser(Tape& tape) : tape_(tape), begin_(tape.text.data()), p_(begin_), end_(begin_ + tape.text.size()) {}

  void document() {
    value();
    while (p_ != end_ && is_ws(*p_)) ++p_;
    // Only white space may follow the root value, so "1 2" fails here.
    if (p_ != end_) fail("trailing characters after the document");
  }

 private:
  // White space skipped; the byte at the position, which must exist.
  char look() {
    while (p_ != end_ && is_ws(*p_)) ++p_;
    if (p_ == end_) fail("unexpected end of input");
    return *p_;
  }

  void push(std::uint64_t word) {
    // words_ and capacity_ cache the tape's storage; grow refreshes both after each reserve.
    if (tape_.word_count == capacity_) grow();
    words_[tape_.word_count++] = word;
  }

  void grow() {
    // Asks for room for one more word; capacity_ is then whatever the storage reports, in bytes
    // divided by eight.
    tape_.words.reserve((tape_.word_count + 1) * sizeof(std::uint64_t));
    words_ = reinterpret_cast<std::uint64_t*>(tape_.words.data());
    capacity_ = tape_.words.capacity() / sizeof(std::uint64_t);
  }

  std::uint64_t offset(const char* at) const { return static_cast<std::uint64_t>(at - begin_); }

  void literal(std::string_view word, Tag tag) {
    // The whole word is compared at the current byte, so "nul" at the end of the input fails; what
    // follows the word is judged by the caller.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      fail("invalid literal");
    p_ += word.size();
    push(make(tag, 0));
  }

  void value() {
    switch (look()) {
      case 'n': literal("null", kNull); return;
      case 't': literal("true", kTrue); return;
      case 'f': literal("false", kFalse); return;
      case '"': string(); return;
      case '[': array(); return;
      case '{': object(); return;
      default: number(); return;
    }
  }

  void number() {
    char c = *p_;
    if (c != '-' && !is_digit(c)) fail("number expected");
    const char* start = p_;
    // scan_number must move p_ past the number, since nothing else does. Only results of kind
    // Unsigned that are no larger than payload_mask stay inline; every other number keeps the
    // offset of its first byte.
    Number n = scan::scan_number(p_, end_);
    if (n.kind == Value::Kind::Unsigned && n.u <= payload_mask) {
      push(make(kUnsigned, n.u));
    } else {
      push(make(kNumber, offset(start)));
    }
  }

  // At the opening quotation mark.
  void string() {
    const char* start = p_;
    EscapeProbe probe;
    // The first scan checks the string and finds its end; a second scan, into the decoded texts,
    // runs only when an escape was seen.
    const char* after = scan::scan_string(start, end_, probe);
    if (!probe.escaped) {
      // For "ab" at offset 10, after is 14, just past the closing mark, so the words hold offset
      // 11 and length 14 - 1 - 11 = 2.
      push(make(kText, offset(start + 1)));
      push(static_cast<std::uint64_t>(after - 1 - (start + 1)));
    } else {
      const std::size_t first = tape_.decoded_size;
      DecodedSink sink{tape_};
      scan::scan_string(start, end_, sink);
      push(make(kDecoded, first));
      push(tape_.decoded_size - first);
    }
    p_ = after;
  }

  void enter() {
    // The check precedes the increment, so at most max_depth containers are open at once.
    if (depth_ >= max_depth) fail("nesting too deep");
    ++depth_;
  }

  // At the opening bracket: enters the container and answers the word of its
  // header, written when it closes.
  std::size_t open() {
    ++p_;
    enter();
    // The header is kept as an index, not a pointer, because pushing the children can move the
    // word storage.
    const std::size_t header = tape_.word_count;
    push(0);
    return header;
  }

  void close(std::size_t header, Tag tag) {
    --depth_;
    // The span counts the header too: [1,2] writes header, 1, 2 and gets span 3, and [] gets span
    // 1, so header plus span is always the word past the container.
    words_[header] = make(tag, tape_.word_count - header);
  }

  void array() {
    const std::size_t header = open();
    if (look() == ']') {
      ++p_;
    } else {
      for (;;) {
        value();
        char c = look();
        // The separator is consumed before it is tested; in [1,] the comma passes and the next
        // value() meets ']' and fails with "number expected".
        ++p_;
        if (c == ']') break;
        if (c != ',') fail("',' expected");
      }
    }
    close(header, kArray);
  }

  void object() {
    const std::size_t header = open();
    char c = look();
    if (c == '}') {
      ++p_;
    } else {
      for (;;) {
        if (c != '"') fail("string expected");
        // Keys are stored as ordinary string words, the two words just before each member's value.
        string();
        if (look() != ':') fail("unexpected character");
        ++p_;
        value();
        c = look();
        ++p_;
        if (c == '}') break;
        if (c != ',') fail("',' expected");
        // A key must follow a comma, so {"a":1,} fails with "string expected".
        c = look();
      }
    }
    close(header, kObject);
  }

  Tape& tape_;
  const char* begin_;
  const char* p_;
  const char* end_;
  std::uint64_t* words_ = nullptr;
  std::size_t capacity_ = 0;
  int depth_ = 0;
};

// A default Node points here, so its word reads as null with no tape behind it.
constexpr std::uint64_t null_word = make(kNull, 0);

}  // namespace

}  // namespace detail

using detail::payload_of;
using detail::Tag;
using detail::tag_of;

// ---------------------------------------------------------------------------
// Node

Node::Node() : tape_(nullptr), at_(&detail::null_word) {}

Token Node::token() const {
  // Tags 9 to 15 match no case and reach the throw below.
  switch (tag_of(*at_)) {
    case detail::kNull: return Token::Null;
    case detail::kFalse:
    case detail::kTrue: return Token::Bool;
    case detail::kUnsigned:
    case detail::kNumber: return Token::Number;
    case detail::kText:
    case detail::kDecoded: return Token::String;
    case detail::kArray: return Token::Array;
    case detail::kObject: return Token::Object;
  }
  throw std::logic_error("json: damaged document tape");
}

bool Node::as_bool() const {
  switch (tag_of(*at_)) {
    case detail::kTrue: return true;
    case detail::kFalse: return false;
    default: throw std::logic_error("json: not a boolean");
  }
}

Number Node::number() const {
  Number n;
  switch (tag_of(*at_)) {
    case detail::kUnsigned:
      n.kind = Value::Kind::Unsigned;
      n.u = payload_of(*at_);
      return n;
    case detail::kNumber: {
      // Accepted when the document was parsed: scanning it again gives the
      // same number.
      const char* p = tape_->text.data() + payload_of(*at_);
      return scan::scan_number(p, tape_->text.data() + tape_->text.size());
    }
    default: throw std::logic_error("json: not a number");
  }
}

std::string_view Node::as_string() const {
  switch (tag_of(*at_)) {
    case detail::kText: return tape_->text.substr(payload_of(*at_), at_[1]);
    case detail::kDecoded: return {tape_->decoded.data() + payload_of(*at_), at_[1]};
    default: throw std::logic_error("json: not a string");
  }
}

std::size_t Node::size() const {
  if (!is_array() && !is_object()) throw std::logic_error("json: not a container");
  // Counted by stepping over the children: the header keeps only the span,
  // so that a container costs one word.
  const bool object = is_object();
  std::size_t n = 0;
  const std::uint64_t* end = after();
  // For {"a":[1,2],"b":null}, key a takes words 1-2, the list 3-5, key b 6-7 and null 8. The walk
  // reaches end at word 9 with a count of 2.
  for (const std::uint64_t* at = at_ + 1; at != end; ++n) {
    if (object) at += 2;  // the key
    at = Node(tape_, at).after();
  }
  return n;
}

const std::uint64_t* Node::after() const {
  switch (tag_of(*at_)) {
    case detail::kText:
    case detail::kDecoded: return at_ + 2;
    case detail::kArray:
    // A container is passed by its span in one step, without walking its contents.
    case detail::kObject: return at_ + payload_of(*at_);
    default: return at_ + 1;
  }
}

Node::Range<Node::ElementIterator> Node::elements() const {
  if (!is_array()) throw std::logic_error("json: not a list");
  return {ElementIterator(tape_, at_ + 1), ElementIterator(tape_, after())};
}

Node::Range<Node::MemberIterator> Node::members() const {
  if (!is_object()) throw std::logic_error("json: not an object");
  return {MemberIterator(tape_, at_ + 1), MemberIterator(tape_, after())};
}

std::optional<Node> Node::find(std::string_view key) const {
  if (!is_object()) return std::nullopt;
  std::optional<Node> found;
  // The loop does not stop at the first match, so a repeated key yields the value given last.
  for (NodeMember m : members()) {
    if (m.key == key) found = m.value;
  }
  return found;
}

Value Node::to_value() const {
  switch (tag_of(*at_)) {
    case detail::kNull: return Value();
    case detail::kFalse: return Value(false);
    case detail::kTrue: return Value(true);
    case detail::kUnsigned:
    case detail::kNumber: return number().to_value();
    case detail::kText:
    case detail::kDecoded: return Value(as_string());
    case detail::kArray: {
      Array a;
      // size() walks the children once beforehand so the reserve is exact.
      a.reserve(size());
      for (Node e : elements()) a.push_back(e.to_value());
      return Value(std::move(a));
    }
    case detail::kObject: {
      std::vector<Member> members;
      members.reserve(size());
      for (NodeMember m : this->members()) members.push_back(Member{std::string(m.key), m.value.to_value()});
      return Value(Object::from_unsorted(std::move(members)));
    }
  }
  throw std::logic_error("json: damaged document tape");
}

// ---------------------------------------------------------------------------
// Document

Document::Document() : tape_(std::make_unique<detail::Tape>()) {}
// Defined here, where Tape is complete, because the unique_ptr's deleter needs the full type.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::optional<Document> Document::parse(std::string_view text) {
  Document doc;
  // Set first, because the Parser takes its begin and end from it when constructed.
  doc.tape_->text = text;
  try {
    detail::Parser(*doc.tape_).document();
  } catch (const Error&) {
    return std::nullopt;
  }
  // Reached only after a full parse, and sealed at the sizes written rather than the capacity
  // reserved.
  doc.tape_->words.seal(doc.tape_->word_count * sizeof(std::uint64_t));
  doc.tape_->decoded.seal(doc.tape_->decoded_size);
  return doc;
}

// Word 0 is the root, the first word the Parser pushes.
Node Document::root() const { return Node(tape_.get(), tape_->word(0)); }

// Counts the written words and decoded bytes, not the storage reserved while parsing.
std::size_t Document::footprint() const { return tape_->word_count * sizeof(std::uint64_t) + tape_->decoded_size; }

}  // namespace json
