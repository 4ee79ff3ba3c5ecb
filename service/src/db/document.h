#pragma once
// The capability of a document engine (MongoDB): databases hold collections of documents, read and
// written as Extended JSON text.
#include "db/connection.h"

#include <cstdint>
#include <string>

namespace zorva {

struct DocumentPage {
  nlohmann::ordered_json documents = nlohmann::ordered_json::array();
  std::int64_t total = 0;
};

class DocumentSession : public DbConnection {
 public:
  static constexpr Capability kCapability = Capability::Document;
  unsigned capabilities() const override { return static_cast<unsigned>(kCapability); }
  virtual nlohmann::ordered_json collections(const std::string& database) = 0;
  virtual DocumentPage find(const std::string& database, const std::string& collection, const std::string& filter,
                            const std::string& sort, std::int64_t limit, std::int64_t skip) = 0;
  virtual nlohmann::ordered_json insert(const std::string& database, const std::string& collection,
                                        const std::string& document) = 0;
  virtual nlohmann::ordered_json replace(const std::string& database, const std::string& collection,
                                         const std::string& document) = 0;
  virtual void remove(const std::string& database, const std::string& collection, const nlohmann::ordered_json& id) = 0;
  virtual nlohmann::ordered_json indexes(const std::string& database, const std::string& collection) = 0;
};

}  // namespace zorva
