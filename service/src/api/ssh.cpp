// SSH and SFTP calls: the connection test, the file browser's operations, transfers with progress, the
// download link and the terminal WebSocket. Each call names a saved connection by its id; the service
// takes the profile and its secrets from its own store.
#include "api/routes.h"
#include "api/ssh_parts.h"
#include "ssh/forms.h"
#include "ssh/sftp.h"
#include "ssh/terminal.h"

namespace zorva {

namespace ssh_calls {

Json saved_profile(ServiceContext& context, const std::string& id) {
  if (id.empty()) throw bad_request("Field 'connectionId' is required");
  auto profile = context.connections->find(id);
  if (!profile) throw not_found("Unknown connection id: " + id);
  return *profile;
}

ssh::SftpLease sftp_for(ServiceContext& context, const Json& body) {
  return ssh::pool()->acquire(saved_profile(context, text_field(body, "connectionId")));
}

}  // namespace ssh_calls

using ssh_calls::saved_profile;
using ssh_calls::sftp_for;

void register_ssh_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/ssh/test", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(body);
        const ssh::Target target = ssh::target_of(profile);
        auto connection = ssh::Connection::open(target, ssh::pool()->known_hosts());
        return JsonReply(200, Json{{"success", true}, {"message", "SSH connection to " + target.address() + " OK"}});
      });

  // A host's key before the first login: {connectionId} or {host, port}. Without `acceptHostKey` it answers
  // success for a recorded host and HOST_KEY_UNKNOWN (with the fingerprint) for a new one; with it, it records
  // the key the server shows now when that is the accepted fingerprint. No login is tried either way.
  router.add_json(
      "POST", "/ssh/host-key", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        std::string host;
        int port = 22;
        if (!text_field(body, "connectionId").empty()) {
          const ssh::Target target = ssh::target_of(saved_profile(context, text_field(body, "connectionId")));
          host = target.host;
          port = target.port;
        } else {
          host = required_text_field(body, "host");
          const std::int64_t number = int_field(body, "port", 22);
          if (number < 1 || number > 65535) throw bad_request("SSH port must be between 1 and 65535");
          port = static_cast<int>(number);
        }
        ssh::KnownHosts& known_hosts = ssh::pool()->known_hosts();
        const std::string accepted = text_field(body, "acceptHostKey");
        if (!accepted.empty()) {
          const ssh::HostKey key = ssh::fetch_host_key(host, port);
          known_hosts.accept(host, port, key, accepted);
          return JsonReply(200, Json{{"success", true}, {"fingerprint", key.fingerprint}});
        }
        if (!known_hosts.known(host, port)) known_hosts.verify(host, port, ssh::fetch_host_key(host, port));
        return JsonReply(200, Json{{"success", true}});
      });

  router.add_json("POST", "/sftp/list", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    auto sftp = sftp_for(context, body);
                    return JsonReply(200, sftp->list(text_field(body, "path", ".")));
                  });
  router.add_json("POST", "/sftp/read", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    return JsonReply(200, Json{{"success", true}, {"content", sftp->read_text(path)}});
                  });
  router.add_json("POST", "/sftp/write", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    const std::string content = text_field(body, "content");
                    auto sftp = sftp_for(context, body);
                    sftp->write_text(path, content);
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json("POST", "/sftp/mkdir", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    sftp->make_dir(path);
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json(
      "POST", "/sftp/rename", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const std::string from = required_text_field(body, "oldPath"), to = required_text_field(body, "newPath");
        auto sftp = sftp_for(context, body);
        sftp->rename(from, to);
        return JsonReply(200, Json{{"success", true}});
      });
  router.add_json("POST", "/sftp/delete", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    auto sftp = sftp_for(context, body);
                    sftp->remove(path, bool_field(body, "isDir", false));
                    return JsonReply(200, Json{{"success", true}});
                  });
  router.add_json("POST", "/sftp/chmod", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string path = required_text_field(body, "path");
                    const std::string mode = text_field(body, "mode");
                    auto sftp = sftp_for(context, body);
                    sftp->chmod(path, mode);
                    return JsonReply(200, Json{{"success", true}});
                  });

  ssh_calls::register_sftp_transfer_routes(router, context);

  router.add_json("GET", "/ssh/terminal/ws", BodyRule::Ignored,
                  [](const Json&, const PathParams&, const HttpRequest&) -> JsonReply {
                    throw bad_request("This address takes a WebSocket connection");
                  });
  router.add_websocket("/ssh/terminal/ws", [&context](const HttpRequest& request) {
    auto number = [&](const char* key, int fallback, int high) {
      auto it = request.query.find(key);
      if (it == request.query.end()) return fallback;
      try {
        const int value = std::stoi(it->second);
        return value < 1 ? fallback : std::min(value, high);
      } catch (const std::exception&) {
        return fallback;
      }
    };
    auto it = request.query.find("connectionId");
    const Json profile = saved_profile(context, it == request.query.end() ? "" : it->second);
    return ssh::open_terminal(ssh::target_of(profile), ssh::pool()->known_hosts(), number("cols", 100, 2000),
                              number("rows", 30, 1000));
  });
}

}  // namespace zorva
