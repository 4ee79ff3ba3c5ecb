#pragma once
// Saved connection profiles: connections.json (order kept, secrets removed) plus the secret store.
#include "common/json.h"
#include "store/secret_store.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace zorva {

class ConnectionStore {
 public:
  ConnectionStore(std::filesystem::path file, std::unique_ptr<SecretStore> secrets);

  Json list() const;        // whole profiles, secrets included (the front end's backup relies on it)
  Json save(Json profile);  // upsert by id; a new id when none; returns the stored profile
  bool remove(const std::string& id_or_name);
  Json restore(const Json& profiles, const std::string& mode);
  // Copies stored secrets into the empty secret fields of a profile that carries a known id.
  Json fill_secrets(Json profile) const;
  std::optional<Json> find(const std::string& id) const;
  bool empty() const;

 private:
  void persist();  // caller holds the lock

  std::filesystem::path file_;
  std::unique_ptr<SecretStore> secrets_;
  mutable std::mutex mutex_;
  Json profiles_ = Json::array();
};

}  // namespace zorva
