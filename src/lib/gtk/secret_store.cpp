#include "gtk/secret_store.h"

#include <libsecret/secret.h>

namespace zorva {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"com.zorva.sqlstudio.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

std::string take_error(GError* err) {
  std::string s = err && err->message ? err->message : "unknown error";
  if (err) g_error_free(err);
  return s;
}

}  // namespace

std::optional<std::string> SecretStore::open() {
  GError* err = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
  if (!svc) return take_error(err);
  g_object_unref(svc);
  return std::nullopt;
}

std::optional<std::string> SecretStore::set(const std::string& account, const std::string& secret) {
  GError* err = nullptr;
  const std::string label = std::string("ZorvaSQL Studio connection ") + account;
  const gboolean ok =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &err,
                                 "service", kService, "account", account.c_str(), nullptr);
  if (!ok) return take_error(err);
  return std::nullopt;
}

SecretStore::Got SecretStore::get(const std::string& account) {
  Got g;
  GError* err = nullptr;
  gchar* pw =
      secret_password_lookup_sync(schema(), nullptr, &err, "service", kService, "account", account.c_str(), nullptr);
  if (err) {
    g.error = take_error(err);
    return g;
  }
  if (pw) {
    g.value = std::string(pw);
    secret_password_free(pw);
  }
  return g;
}

std::optional<std::string> SecretStore::remove(const std::string& account) {
  GError* err = nullptr;
  secret_password_clear_sync(schema(), nullptr, &err, "service", kService, "account", account.c_str(), nullptr);
  if (err) return take_error(err);
  return std::nullopt;
}

}  // namespace zorva
