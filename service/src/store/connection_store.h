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

  // The profiles as the page sees them (shown()): no reply carries a saved secret. A profile whose saved
  // secrets are still being read carries "secretsPending": true as well, and the call never waits for them.
  Json list() const;
  // A profile without its secret fields; `savedSecrets` names those that are stored.
  static Json shown(const Json& profile);
  // Upsert by id; a new id when none; returns the stored profile. A blank secret field of a stored
  // profile keeps the stored secret where the login is the same (as fill_secrets).
  Json save(Json profile);
  bool remove(const std::string& id_or_name);
  // Merges or replaces the saved list with a backup's profiles; returns the stored list. A blank secret
  // of a stored id keeps the stored one only for the same login (as save); the others are dropped and
  // listed in `secrets_dropped` as {id, name, fields}.
  Json restore(const Json& profiles, const std::string& mode, Json* secrets_dropped = nullptr);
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
