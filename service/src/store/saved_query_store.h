#pragma once
// Saved queries: saved_queries.json, newest first, under one lock.
#include "common/json.h"

#include <filesystem>
#include <mutex>

namespace zorva {

// The list filter the front end's cache also applies: a given database matches ignoring case (an
// entry without a database does not match); a given connection id matches entries without one too.
bool saved_query_matches(const Json& entry, const std::string& database, const std::string& connection_id);

class SavedQueryStore {
 public:
  explicit SavedQueryStore(std::filesystem::path file);
  Json list(const std::string& database, const std::string& connection_id) const;
  Json save(const Json& query);  // create without id, update with a known id
  void remove(const std::string& id);
  Json rename(const std::string& id, const std::string& name);
  Json duplicate(const std::string& id, const std::string& name);

 private:
  Json& find(const std::string& id);  // throws 404
  void persist();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json queries_ = Json::array();
};

}  // namespace zorva
