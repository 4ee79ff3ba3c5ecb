#pragma once
// Saved connection profiles: connections.json (order kept, secrets removed) plus the secret store.
// Reads answer from the profiles held in memory and never wait for a write: a keyring write can sit
// behind the desktop's "new keyring" prompt for as long as the user leaves it open. Nor does the list
// wait for the saved secrets, which are read on a thread of their own after start: a locked keyring
// holds every read until its unlock prompt is answered. A call that needs a profile's secrets waits
// for them.
#include "common/json.h"
#include "store/secret_store.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zorva {

class ConnectionStore {
 public:
  ConnectionStore(std::filesystem::path file, std::unique_ptr<SecretStore> secrets);
  ~ConnectionStore();
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  // Whole profiles, secrets included (the front end's backup relies on it). A profile whose saved secrets
  // are still being read carries "secretsPending": true instead, and never waits for them.
  Json list() const;
  Json save(Json profile);  // upsert by id; a new id when none; returns the stored profile
  bool remove(const std::string& id_or_name);
  Json restore(const Json& profiles, const std::string& mode);
  // Copies stored secrets into the empty secret fields of a profile that carries a known id.
  // Both wait for the secrets of that profile while they are still being read.
  Json fill_secrets(Json profile) const;
  std::optional<Json> find(const std::string& id) const;
  bool contains(const std::string& id) const;  // never waits
  bool empty() const;

 private:
  Json snapshot() const;
  // Writes `next` (secrets of changed profiles, then the file, then clears the secrets of profiles that
  // are gone) and makes it what reads see. The caller holds write_mutex_; a failed write changes nothing.
  void commit(Json next);
  void read_saved_secrets(std::vector<std::string> ids);
  void wait_for_secrets(std::unique_lock<std::mutex>& lock, const std::string& id) const;

  std::filesystem::path file_;
  std::unique_ptr<SecretStore> secrets_;
  std::mutex write_mutex_;    // one writer at a time, held across keyring and file writes
  mutable std::mutex mutex_;  // guards profiles_ and unread_, held only to copy or swap them
  Json profiles_ = Json::array();
  std::set<std::string> unread_;  // ids whose saved secrets are not read yet
  mutable std::condition_variable secrets_read_;
  std::thread reader_;
};

}  // namespace zorva
