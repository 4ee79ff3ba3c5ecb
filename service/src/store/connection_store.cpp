#include "store/connection_store.h"

#include "store/files.h"

#include <map>
#include <vector>

namespace zorva {

namespace {
bool blank(const Json& profile, const std::string& field) {
  auto it = profile.find(field);
  return it == profile.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty());
}

Json secrets_of(const Json& profile) {
  Json out = Json::object();
  for (const auto& field : secret_fields())
    if (!blank(profile, field) && profile[field].is_string()) out[field] = profile[field];
  return out;
}

// Secret fields left empty in `profile` take the values `stored` holds.
void fill_blank_secrets(Json& profile, const Json& stored) {
  for (const auto& field : secret_fields())
    if (blank(profile, field) && !blank(stored, field)) profile[field] = stored[field];
}

// A field as text, a number and its text alike ("" when missing).
std::string field_text(const Json& profile, const char* field) {
  auto it = profile.find(field);
  if (it == profile.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string field_or(const Json& profile, const char* field, const char* fallback_field, const char* fallback) {
  std::string value = field_text(profile, field);
  if (value.empty() || value == "0") value = fallback_field ? field_text(profile, fallback_field) : fallback;
  return value;
}

// Whether a request goes to the server and login `stored` was saved for: the database secrets only for
// the same host, port and user, the SSH secrets only for the same SSH host, port and user.
bool same_database_login(const Json& profile, const Json& stored) {
  for (const char* field : {"host", "port", "user"})
    if (field_text(profile, field) != field_text(stored, field)) return false;
  return true;
}

bool same_ssh_login(const Json& profile, const Json& stored) {
  const auto login = [](const Json& p) {
    return field_or(p, "sshHost", "host", "") + "\n" + field_or(p, "sshPort", nullptr, "22") + "\n" +
           field_or(p, "sshUsername", "user", "");
  };
  return login(profile) == login(stored);
}

// Secret fields left blank in `profile` take the ones `stored` holds, but only for the login they were
// saved for (see above). Returns the stored secrets that were withheld because the login differs.
std::vector<std::string> keep_for_same_login(Json& profile, const Json& stored) {
  std::vector<std::string> withheld;
  const bool database = same_database_login(profile, stored), ssh = same_ssh_login(profile, stored);
  for (const auto& field : secret_fields()) {
    if (!blank(profile, field) || blank(stored, field)) continue;
    if (field.rfind("ssh", 0) == 0 ? ssh : database)
      profile[field] = stored[field];
    else
      withheld.push_back(field);
  }
  return withheld;
}

std::string id_of(const Json& profile) {
  auto it = profile.find("id");
  if (it == profile.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}
}  // namespace

ConnectionStore::ConnectionStore(std::filesystem::path file, std::unique_ptr<SecretStore> secrets)
    : file_(std::move(file)), secrets_(std::move(secrets)) {
  Json stored = load_json_store(file_, Json::array());
  std::vector<std::string> ids;
  for (auto& profile : stored) {
    if (!profile.is_object()) continue;
    if (const std::string id = id_of(profile); !id.empty() && unread_.insert(id).second) ids.push_back(id);
    profiles_.push_back(profile);
  }
  if (ids.empty()) return;
  if (secrets_->reads_at_once())
    read_saved_secrets(std::move(ids));
  else
    reader_ = std::thread([this, ids = std::move(ids)] { read_saved_secrets(ids); });
}

ConnectionStore::~ConnectionStore() {
  if (reader_.joinable()) reader_.join();
}

void ConnectionStore::read_saved_secrets(std::vector<std::string> ids) {
  for (const auto& id : ids) {
    Json secret = secrets_->load(id);
    // After the writers: a profile saved, restored or removed meanwhile has what its write gave it.
    std::lock_guard write(write_mutex_);
    std::lock_guard lock(mutex_);
    if (!unread_.erase(id)) continue;
    for (auto& profile : profiles_)
      if (id_of(profile) == id) fill_blank_secrets(profile, secret);
    secrets_read_.notify_all();
  }
}

void ConnectionStore::wait_for_secrets(std::unique_lock<std::mutex>& lock, const std::string& id) const {
  secrets_read_.wait(lock, [&] { return !unread_.contains(id); });
}

Json ConnectionStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return profiles_;
}

Json ConnectionStore::shown(const Json& profile) {
  if (!profile.is_object()) return profile;
  Json out = profile;
  Json saved = Json::array();
  for (const auto& field : secret_fields()) {
    if (!blank(profile, field)) saved.push_back(field);
    out.erase(field);
  }
  out["savedSecrets"] = std::move(saved);
  return out;
}

Json ConnectionStore::list() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& profile : profiles_) {
    out.push_back(shown(profile));
    if (unread_.contains(id_of(profile))) out.back()["secretsPending"] = true;
  }
  return out;
}

bool ConnectionStore::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& profile : profiles_)
    if (id_of(profile) == id) return true;
  return false;
}

bool ConnectionStore::empty() const {
  std::lock_guard lock(mutex_);
  return profiles_.empty();
}

std::optional<Json> ConnectionStore::find(const std::string& id) const {
  std::unique_lock lock(mutex_);
  wait_for_secrets(lock, id);
  for (const auto& profile : profiles_)
    if (id_of(profile) == id) return profile;
  return std::nullopt;
}

void ConnectionStore::commit(Json next) {
  const Json before = snapshot();
  auto secrets_by_id = [](const Json& profiles) {
    std::map<std::string, Json> out;
    for (const auto& profile : profiles)
      if (const std::string id = id_of(profile); !id.empty()) out[id] = secrets_of(profile);
    return out;
  };
  const auto old_secrets = secrets_by_id(before);
  const auto new_secrets = secrets_by_id(next);
  // Secrets first: a kill between the writes leaves a secret without a profile, never the reverse.
  // Only what changed goes to the secret store: every keyring write may wait for the user.
  for (const auto& profile : next) {
    const std::string id = id_of(profile);
    if (id.empty()) continue;
    auto old = old_secrets.find(id);
    const Json& secrets = new_secrets.at(id);
    if (old != old_secrets.end() && old->second == secrets) continue;
    secrets_->save(id, text_field(profile, "name"), secrets);
  }
  Json plain = Json::array();
  for (const auto& profile : next) {
    Json copy = profile;
    for (const auto& field : secret_fields()) copy.erase(field);
    plain.push_back(std::move(copy));
  }
  write_file_atomic(file_, dump_json(plain));
  {
    std::lock_guard lock(mutex_);
    profiles_ = next;
    // Secrets a write gave (or a removal took away) are final; a profile written without any still takes
    // its saved ones when they have been read.
    for (const auto& profile : next)
      if (!secrets_of(profile).empty()) unread_.erase(id_of(profile));
    std::erase_if(unread_, [&new_secrets](const std::string& id) { return !new_secrets.contains(id); });
    secrets_read_.notify_all();
  }
  for (const auto& [id, secrets] : old_secrets)
    if (!new_secrets.contains(id)) secrets_->save(id, "", Json::object());
}

Json ConnectionStore::save(Json profile) {
  if (!profile.is_object()) throw bad_request("A connection profile must be a JSON object");
  profile.erase("secretsPending");  // a mark of the list, not part of a profile
  std::lock_guard write(write_mutex_);
  Json next = snapshot();
  profile.erase("savedSecrets");
  std::string id = id_of(profile);
  if (id.empty()) {
    id = random_id("conn_");
    profile["id"] = id;
  }
  bool replaced = false;
  for (auto& existing : next) {
    if (id_of(existing) == id) {
      // The page never sees a saved secret: a blank one keeps it, for the login it was saved for.
      keep_for_same_login(profile, existing);
      existing = profile;
      replaced = true;
      break;
    }
  }
  if (!replaced) next.push_back(profile);
  commit(std::move(next));
  return profile;
}

bool ConnectionStore::remove(const std::string& id_or_name) {
  std::lock_guard write(write_mutex_);
  Json next = snapshot();
  auto matches = [&](const char* key) {
    for (auto it = next.begin(); it != next.end(); ++it) {
      const std::string value = std::string(key) == "id" ? id_of(*it) : text_field(*it, key);
      if (value == id_or_name) {
        next.erase(it);
        return true;
      }
    }
    return false;
  };
  if (!matches("id") && !matches("name")) return false;
  commit(std::move(next));
  return true;
}

Json ConnectionStore::restore(const Json& incoming, const std::string& mode, Json* secrets_dropped) {
  if (!incoming.is_array()) throw bad_request("Field 'connections' must be a list of profiles");
  for (const auto& profile : incoming)
    if (!profile.is_object()) throw bad_request("Every entry of 'connections' must be a profile object");
  if (mode != "merge" && mode != "replace") throw bad_request("Field 'mode' must be \"merge\" or \"replace\"");
  std::lock_guard write(write_mutex_);
  // A backup made without secrets restores with empty secret fields: a profile whose id is already
  // stored keeps the stored secrets for those fields (in either mode), but only for the login they were
  // saved for. A backup that points the id at another host, port or user (or SSH host, port or user)
  // gets none of them: those are dropped, and named in `secrets_dropped`.
  const Json before = snapshot();
  Json dropped = Json::array();
  auto keep_stored_secrets = [&before, &dropped](Json& profile) {
    for (const auto& stored : before) {
      if (id_of(stored) != id_of(profile)) continue;
      const auto withheld = keep_for_same_login(profile, stored);
      if (!withheld.empty())
        dropped.push_back(Json{{"id", id_of(profile)}, {"name", text_field(profile, "name")}, {"fields", withheld}});
      return;
    }
  };
  Json next = mode == "replace" ? Json::array() : before;
  for (Json profile : incoming) {
    profile.erase("savedSecrets");
    profile.erase("secretsPending");
    if (id_of(profile).empty())
      profile["id"] = random_id("conn_");
    else
      keep_stored_secrets(profile);
    bool replaced = false;
    for (auto& existing : next) {
      if (id_of(existing) == id_of(profile)) {
        existing = profile;
        replaced = true;
        break;
      }
    }
    if (!replaced) next.push_back(profile);
  }
  commit(next);
  if (secrets_dropped) *secrets_dropped = std::move(dropped);
  return next;
}

Json ConnectionStore::fill_secrets(Json profile) const {
  if (!profile.is_object()) return profile;
  const std::string id = id_of(profile);
  if (id.empty()) return profile;
  std::unique_lock lock(mutex_);
  wait_for_secrets(lock, id);
  for (const auto& stored : profiles_) {
    if (id_of(stored) != id) continue;
    keep_for_same_login(profile, stored);
    break;
  }
  return profile;
}

}  // namespace zorva
