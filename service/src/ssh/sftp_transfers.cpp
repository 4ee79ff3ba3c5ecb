// The running uploads and downloads of the file browser (progress a poll can read) and the pool of
// SFTP sessions, one a saved server, taken while a call uses it and given back after.
#include "ssh/sftp.h"

#include "common/idle_pool.h"

namespace zorva::ssh {

std::shared_ptr<TransferState> Transfers::start(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    const auto& state = *it->second;
    const bool old = state.status != "running" && now - state.finished > std::chrono::minutes(5);
    it = old ? transfers_.erase(it) : std::next(it);
  }
  if (auto it = transfers_.find(id); it != transfers_.end() && it->second->status == "running")
    throw ApiError(409, "Transfer " + id + " is already running");
  auto state = std::make_shared<TransferState>();
  transfers_[id] = state;
  return state;
}

void Transfers::finish(const std::string& id, const std::string& status, const std::string& error) {
  std::lock_guard lock(mutex_);
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  it->second->status = status;
  it->second->error = error;
  it->second->finished = std::chrono::steady_clock::now();
  settled_.notify_all();
}

std::string Transfers::cancel(const std::string& id) {
  std::unique_lock lock(mutex_);
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return "not_found";
  auto state = it->second;
  state->cancel_requested = true;
  settled_.wait_for(lock, std::chrono::seconds(10), [&] { return state->status != "running"; });
  return state->status;
}

bool Transfers::cancel_requested(const TransferState& state) {
  std::lock_guard lock(mutex_);
  return state.cancel_requested;
}

Json Transfers::progress(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return Json{{"success", true}, {"status", "not_found"}};
  const auto& s = *it->second;
  int percent = s.total > 0 ? static_cast<int>(std::min<std::uint64_t>(100, s.transferred * 100 / s.total))
                            : (s.status == "done" ? 100 : 0);
  Json reply{{"success", true},       {"status", s.status},
             {"percent", percent},    {"transferredBytes", s.transferred},
             {"totalBytes", s.total}, {"currentFile", s.current_file}};
  if (!s.error.empty()) reply["error"] = s.error;
  return reply;
}

// ---- pool ----

SftpLease::SftpLease(SftpPool* pool, std::string key, std::unique_ptr<Sftp> sftp)
    : pool_(pool), key_(std::move(key)), sftp_(std::move(sftp)) {}

SftpLease::~SftpLease() {
  if (sftp_ && pool_ && sftp_->alive()) pool_->give_back(key_, std::move(sftp_));
}

SftpPool::SftpPool(std::filesystem::path known_hosts_file) : known_hosts_(std::move(known_hosts_file)) {}

SftpLease SftpPool::acquire(const Json& profile) { return acquire(target_of(profile)); }

SftpLease SftpPool::acquire(const Target& target) {
  const std::string key = target.key();
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    sweep_idle(idle_, now, std::chrono::minutes(5));
    auto it = idle_.find(key);
    while (it != idle_.end() && !it->second.empty()) {
      auto sftp = std::move(it->second.back().sftp);
      it->second.pop_back();
      // One found dead is dropped here and the next taken (or a new one made): the call never meets it.
      if (sftp->still_usable()) return SftpLease(this, key, std::move(sftp));
    }
  }
  return SftpLease(this, key, std::make_unique<Sftp>(Connection::open(target, known_hosts_)));
}

void SftpPool::give_back(const std::string& key, std::unique_ptr<Sftp> sftp) {
  std::lock_guard lock(mutex_);
  auto& list = idle_[key];
  if (list.size() >= 3) return;
  list.push_back(Idle{std::move(sftp), std::chrono::steady_clock::now()});
}

namespace {
std::mutex g_pool_mutex;
std::shared_ptr<SftpPool> g_pool;
}  // namespace

void set_pool(std::shared_ptr<SftpPool> p) {
  std::lock_guard lock(g_pool_mutex);
  g_pool = std::move(p);
}

std::shared_ptr<SftpPool> pool() {
  std::lock_guard lock(g_pool_mutex);
  if (!g_pool) throw ApiError(500, "SSH is not set up in this service");
  return g_pool;
}

}  // namespace zorva::ssh
