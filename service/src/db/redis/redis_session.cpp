#include "db/redis/redis_session.h"

#include "db/redis/redis_reply.h"

#include <cerrno>
#include <charconv>
#include <sstream>

namespace zorva::redis {
namespace {

timeval to_timeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

}  // namespace

std::unique_ptr<Session> Session::open(const Target& target) {
  const std::string endpoint = target.host + ":" + std::to_string(target.port);
  if (target.db < 0) throw BadRequest("Database index " + std::to_string(target.db) + " is out of range");
  redisContext* raw = redisConnectWithTimeout(target.host.c_str(), target.port, to_timeval(target.connect_timeout_ms));
  if (!raw) throw ConnectFailed("Cannot connect to Redis at " + endpoint + ": out of memory");
  if (raw->err) {
    std::string reason = raw->errstr;
    redisFree(raw);
    throw ConnectFailed("Cannot connect to Redis at " + endpoint + ": " + reason);
  }
  std::unique_ptr<Session> session(new Session(raw));
  session->endpoint_ = endpoint;
  // The greeting must come back within the connect time-out: a server that is not Redis either
  // answers garbage (protocol error) or nothing.
  redisSetTimeout(raw, to_timeval(target.connect_timeout_ms));
  if (!target.password.empty() || !target.user.empty()) {
    Args auth = target.user.empty() ? Args{"AUTH", target.password} : Args{"AUTH", target.user, target.password};
    Reply reply = session->command(auth, true);
    if (reply->type == REDIS_REPLY_ERROR) throw ConnectFailed("Redis login failed: " + reply_text(reply.get()));
  }
  Reply pong = session->command({"PING"}, true);
  if (pong->type == REDIS_REPLY_ERROR) {
    const std::string text = reply_text(pong.get());
    if (starts_with(text, "NOAUTH") || starts_with(text, "WRONGPASS"))
      throw ConnectFailed("Redis login failed: " + text);
    throw QueryFailed("Redis refused PING: " + text);
  }
  if (target.db != 0) {
    Reply selected = session->command({"SELECT", std::to_string(target.db)}, true);
    if (selected->type == REDIS_REPLY_ERROR) {
      const std::string text = reply_text(selected.get());
      if (text.find("out of range") != std::string::npos)
        throw BadRequest("Database index " + std::to_string(target.db) + " is out of range on this server");
      throw QueryFailed("SELECT " + std::to_string(target.db) + " failed: " + text);
    }
  }
  redisSetTimeout(raw, to_timeval(target.command_timeout_ms));
  return session;
}

Session::~Session() {
  if (context_) redisFree(context_);
}

void Session::fail_io(const std::string& doing) {
  std::string reason = context_->errstr;
  if (context_->err == REDIS_ERR_PROTOCOL)
    throw ConnectFailed("The server at " + endpoint_ + " does not answer as Redis (" + reason + ")");
  if (context_->err == REDIS_ERR_IO &&
      (errno == EAGAIN || errno == EWOULDBLOCK || reason.find("temporarily") != std::string::npos))
    throw ConnectFailed("The server at " + endpoint_ + " did not answer " + doing + " in time");
  if (context_->err == REDIS_ERR_EOF)
    throw ConnectFailed("The server at " + endpoint_ + " closed the connection (" + doing + ")");
  throw ConnectFailed("Redis connection failed (" + doing + "): " + reason);
}

Reply Session::command(const Args& args, bool allow_error) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  void* raw = redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data());
  if (!raw) fail_io(args.front());
  Reply reply(static_cast<redisReply*>(raw), freeReplyObject);
  if (!allow_error && reply->type == REDIS_REPLY_ERROR)
    throw QueryFailed(args.front() + " failed: " + reply_text(reply.get()));
  return reply;
}

void Session::append(const Args& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK)
    fail_io(args.front());
}

Reply Session::next_reply() {
  void* raw = nullptr;
  if (redisGetReply(context_, &raw) != REDIS_OK || !raw) fail_io("a pipelined command");
  return Reply(static_cast<redisReply*>(raw), freeReplyObject);
}

std::string Session::version() {
  Reply reply = command({"INFO", "server"});
  std::istringstream lines(reply_text(reply.get()));
  std::string line;
  while (std::getline(lines, line)) {
    if (starts_with(line, "redis_version:")) {
      std::string v = line.substr(14);
      if (!v.empty() && v.back() == '\r') v.pop_back();
      return v;
    }
  }
  return "";
}

void Session::expire(const std::string& key, std::int64_t ttl_seconds) {
  if (ttl_seconds == 0)
    throw BadRequest("A TTL of 0 would delete the key at once; use -1 for no expiry or a positive number of seconds");
  if (ttl_seconds < -1) throw BadRequest("TTL must be -1 (no expiry) or a positive number of seconds");
  if (command({"EXISTS", key})->integer == 0)
    throw NotFound("Key " + quoted(key) + " does not exist (it may have been deleted or may have expired)");
  if (ttl_seconds == -1)
    command({"PERSIST", key});
  else
    command({"EXPIRE", key, std::to_string(ttl_seconds)});
}

bool Session::remove(const std::string& key) { return command({"DEL", key})->integer > 0; }

void Session::flush() { command({"FLUSHDB"}); }

Json Session::info() {
  Reply reply = command({"INFO"});
  const std::string raw = reply_text(reply.get());
  Json info = {{"version", ""}, {"usedMemoryHuman", ""}, {"connectedClients", 0}, {"rawInfo", raw}};
  std::istringstream lines(raw);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    if (name == "redis_version")
      info["version"] = value;
    else if (name == "used_memory_human")
      info["usedMemoryHuman"] = value;
    else if (name == "connected_clients") {
      std::int64_t clients = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), clients);
      info["connectedClients"] = ec == std::errc() ? Json(clients) : Json(value);
    }
  }
  return info;
}

Json Session::databases() {
  Reply reply = command({"INFO", "keyspace"});
  std::istringstream lines(reply_text(reply.get()));
  Json out = Json::array();
  std::string line;
  while (std::getline(lines, line)) {  // "db3:keys=12,expires=0,avg_ttl=0"
    if (!starts_with(line, "db")) continue;
    int index = 0;
    const auto colon = line.find(':');
    auto [end, ec] = std::from_chars(line.data() + 2, line.data() + (colon == std::string::npos ? 2 : colon), index);
    if (ec == std::errc() && end == line.data() + colon) out.push_back(index);
  }
  return out;
}

}  // namespace zorva::redis
