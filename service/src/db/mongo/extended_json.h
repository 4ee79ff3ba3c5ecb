#pragma once
// Documents between JSON text and BSON. Input is read strictly as MongoDB Extended JSON (relaxed or
// canonical; never evaluated as script). Output keeps every BSON type that plain JSON would lose:
// int32 and finite doubles as JSON numbers, int64 as {"$numberLong"}, dates as {"$date"} (ISO text in
// 1970..9999), ObjectId as {"$oid"}, Decimal128 as {"$numberDecimal"}, and every other type in its
// canonical Extended JSON form, so that an edited document is saved with its original types.
#include <bson/bson.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorva::mongo {

using Json = nlohmann::ordered_json;

// Owns one bson_t made by bson_new or bson_new_from_json.
class BsonPtr {
 public:
  BsonPtr() = default;
  explicit BsonPtr(bson_t* doc) : doc_(doc) {}
  ~BsonPtr() {
    if (doc_ != nullptr) bson_destroy(doc_);
  }
  BsonPtr(BsonPtr&& other) noexcept : doc_(other.doc_) { other.doc_ = nullptr; }
  BsonPtr& operator=(BsonPtr&& other) noexcept {
    if (this != &other) {
      if (doc_ != nullptr) bson_destroy(doc_);
      doc_ = other.doc_;
      other.doc_ = nullptr;
    }
    return *this;
  }
  BsonPtr(const BsonPtr&) = delete;
  BsonPtr& operator=(const BsonPtr&) = delete;
  bson_t* get() const { return doc_; }
  bson_t* operator->() const { return doc_; }
  explicit operator bool() const { return doc_ != nullptr; }

 private:
  bson_t* doc_ = nullptr;
};

class JsonSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one JSON object as Extended JSON. `what` names the text in the error ("filter", "document").
// Blank text gives an empty document when `blank_is_empty`, else an error.
BsonPtr parse_document(std::string_view text, const std::string& what, bool blank_is_empty);
// A JSON value (any type) placed under `key` in a new document, read as Extended JSON.
BsonPtr document_with(const std::string& key, const Json& value);
// A document nested deeper than the service reads any JSON (kMaxJsonDepth, the outer document counted).
class DocumentTooDeep : public std::runtime_error {
 public:
  DocumentTooDeep();
};

// Throws DocumentTooDeep for a document nested too deep.
Json to_json(const bson_t* document);
// The value at the iterator, as to_json writes it.
Json value_to_json(const bson_iter_t* iter);

}  // namespace zorva::mongo
