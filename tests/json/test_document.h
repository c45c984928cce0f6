#pragma once
// Test helper: a compact document parsed from its own copy of the text.

#include <optional>
#include <string>
#include <utility>

#include "json/document.h"

namespace json_test {

class Parsed {
 public:
  explicit Parsed(std::string text) : text_(std::move(text)), doc_(json::Document::parse(text_)) {}
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  bool ok() const { return doc_.has_value(); }
  // The root, or null when the text was refused.
  json::Node root() const { return doc_ ? doc_->root() : json::Node(); }
  const json::Document& document() const { return *doc_; }

 private:
  std::string text_;  // the document's nodes point into it: never moved
  std::optional<json::Document> doc_;
};

}  // namespace json_test
