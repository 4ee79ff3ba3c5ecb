#include "store/saved_query_store.h"

#include "store/files.h"

#include <algorithm>

namespace zorva {

namespace {
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

bool saved_query_matches(const Json& entry, const std::string& database, const std::string& connection_id) {
  if (!database.empty()) {
    const std::string own =
        entry.contains("database") && entry["database"].is_string() ? entry["database"].get<std::string>() : "";
    if (own.empty() || lower(own) != lower(database)) return false;
  }
  if (!connection_id.empty()) {
    const std::string own = entry.contains("connectionId") && entry["connectionId"].is_string()
                                ? entry["connectionId"].get<std::string>()
                                : "";
    if (!own.empty() && own != connection_id) return false;
  }
  return true;
}

SavedQueryStore::SavedQueryStore(std::filesystem::path file) : file_(std::move(file)) {
  queries_ = load_json_store(file_, Json::array());
}

Json SavedQueryStore::list(const std::string& database, const std::string& connection_id) const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& entry : queries_)
    if (entry.is_object() && saved_query_matches(entry, database, connection_id)) out.push_back(entry);
  return out;
}

Json& SavedQueryStore::find(const std::string& id) {
  for (auto& entry : queries_)
    if (entry.is_object() && text_field(entry, "id") == id) return entry;
  throw not_found("Saved query not found: " + id);
}

void SavedQueryStore::persist() { write_file_atomic(file_, dump_json(queries_)); }

Json SavedQueryStore::save(const Json& query) {
  const std::string name = text_field(query, "name");
  const std::string sql = text_field(query, "sql");
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) throw bad_request("A saved query needs a name");
  std::lock_guard lock(mutex_);
  const std::string id = text_field(query, "id");
  const std::string now = iso_now();
  Json record = Json::object();
  if (!id.empty()) {
    Json& existing = find(id);
    record = existing;
    record["name"] = name;
    record["sql"] = sql;
    if (query.contains("database")) record["database"] = text_field(query, "database");
    if (query.contains("connectionId")) {
      const std::string conn = text_field(query, "connectionId");
      if (conn.empty())
        record.erase("connectionId");
      else
        record["connectionId"] = conn;
    }
    record["updatedAt"] = now;
    existing = record;
  } else {
    record["id"] = random_id("sq_");
    record["name"] = name;
    record["sql"] = sql;
    record["database"] = text_field(query, "database");
    const std::string conn = text_field(query, "connectionId");
    if (!conn.empty()) record["connectionId"] = conn;
    record["createdAt"] = now;
    record["updatedAt"] = now;
    queries_.insert(queries_.begin(), record);
  }
  persist();
  return record;
}

void SavedQueryStore::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  find(id);
  for (auto it = queries_.begin(); it != queries_.end(); ++it) {
    if (it->is_object() && text_field(*it, "id") == id) {
      queries_.erase(it);
      break;
    }
  }
  persist();
}

Json SavedQueryStore::rename(const std::string& id, const std::string& name) {
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) throw bad_request("A saved query needs a name");
  std::lock_guard lock(mutex_);
  Json& record = find(id);
  record["name"] = name;
  record["updatedAt"] = iso_now();
  Json copy = record;
  persist();
  return copy;
}

Json SavedQueryStore::duplicate(const std::string& id, const std::string& name) {
  std::lock_guard lock(mutex_);
  Json copy = find(id);
  const bool blank = name.find_first_not_of(" \t\r\n") == std::string::npos;
  copy["id"] = random_id("sq_");
  copy["name"] = blank ? text_field(copy, "name") + " (copy)" : name;
  const std::string now = iso_now();
  copy["createdAt"] = now;
  copy["updatedAt"] = now;
  queries_.insert(queries_.begin(), copy);
  persist();
  return copy;
}

}  // namespace zorva
