#include "cron/backup_scheduler.h"

#include "cron/backup_output.h"
#include "cron/cron_expr.h"
#include "db/engine.h"
#include "store/files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <memory>

namespace zorva {

namespace fs = std::filesystem;

namespace {

using backups::check_folder;

constexpr std::size_t kHistoryLimit = 500;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string id_of(const Json& record) { return text_field(record, "id"); }

cron::CronExpr checked_expression(const std::string& text) {
  try {
    cron::CronExpr expr = cron::parse(text);
    if (!cron::next_run(expr, std::time(nullptr)))
      throw bad_request("Invalid cron expression: \"" + trimmed(text) + "\" never matches a date");
    return expr;
  } catch (const cron::CronError& e) {
    throw bad_request(e.what());
  }
}

}  // namespace

BackupScheduler::BackupScheduler(fs::path data_dir, fs::path default_folder, BackupRunner runner)
    : jobs_file_(data_dir / "cron_jobs.json"),
      history_file_(data_dir / "cron_history.json"),
      default_folder_(std::move(default_folder)),
      runner_(std::move(runner)) {
  jobs_ = load_json_store(jobs_file_, Json::array());
  history_ = load_json_store(history_file_, Json::array());
}

BackupScheduler::~BackupScheduler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  wait_idle();
}

Json BackupScheduler::jobs() const {
  std::lock_guard lock(mutex_);
  Json list = jobs_;
  for (auto& job : list) {
    const auto due = next_due_.find(id_of(job));
    if (job.value("enabled", false) && due != next_due_.end()) job["nextRunAt"] = due->second * 1000LL;
    job["running"] = running_.count(id_of(job)) > 0;
  }
  return list;
}

Json BackupScheduler::history() const {
  std::lock_guard lock(mutex_);
  return history_;
}

fs::path BackupScheduler::folder_of(const Json& schedule) const {
  const std::string path = trimmed(text_field(schedule, "localPath"));
  return path.empty() ? default_folder_ : fs::path(path);
}

Json BackupScheduler::save(const Json& body) {
  if (!body.is_object()) throw bad_request("A backup schedule must be an object");
  Json record = Json::object();
  record["name"] = trimmed(text_field(body, "name"));
  record["database"] = trimmed(text_field(body, "database"));
  record["connectionId"] = text_field(body, "connectionId");
  record["connectionName"] = text_field(body, "connectionName", "Database");
  record["cronExpression"] = text_field(body, "cronExpression");
  record["enabled"] = bool_field(body, "enabled", true);
  record["format"] = text_field(body, "format", "sql.gz");
  record["storageTarget"] = text_field(body, "storageTarget", "local");
  record["localPath"] = trimmed(text_field(body, "localPath"));
  if (record["name"].get<std::string>().empty() || record["database"].get<std::string>().empty())
    throw bad_request("Please provide a name and database");
  if (record["format"] != "sql.gz" && record["format"] != "sql")
    throw bad_request("Unknown backup format \"" + record["format"].get<std::string>() + "\" (sql.gz or sql)");
  if (record["storageTarget"] != "local") throw bad_request("Only local backup storage is available");
  const std::string local_path = record["localPath"];
  if (!local_path.empty() && local_path[0] != '/')
    throw bad_request("Backup folder must be an absolute path: " + local_path);
  checked_expression(record["cronExpression"]);
  check_folder(folder_of(record));

  std::string id = text_field(body, "id");
  {
    std::lock_guard lock(mutex_);
    Json updated = jobs_;
    if (id.empty()) {
      const std::string connection = record["connectionId"];
      if (connection.empty()) throw bad_request("Choose a saved connection for the backup schedule");
      if (connection_known_ && !connection_known_(connection))
        throw bad_request("The saved connection of this schedule does not exist: " + connection);
      id = random_id("cron_");
      record["id"] = id;
      record["createdAt"] = iso_now();
      updated.push_back(record);
    } else {
      auto it = std::find_if(updated.begin(), updated.end(), [&](const Json& j) { return id_of(j) == id; });
      if (it == updated.end()) throw not_found("Backup schedule not found: " + id);
      // Run results belong to the service: a client's copy may be older.
      for (const char* kept : {"createdAt", "lastStatus", "lastRunAt", "lastError", "lastOutput"})
        if (it->contains(kept)) record[kept] = (*it)[kept];
      record["id"] = id;
      *it = record;
    }
    persist_jobs_locked(updated);
    jobs_ = std::move(updated);
    next_due_.erase(id);
  }
  changed_.notify_all();
  return record;
}

bool BackupScheduler::remove(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    Json updated = jobs_;
    auto it = std::find_if(updated.begin(), updated.end(), [&](const Json& j) { return id_of(j) == id; });
    if (it == updated.end()) return false;
    updated.erase(it);
    persist_jobs_locked(updated);
    jobs_ = std::move(updated);
    next_due_.erase(id);
    due_expr_.erase(id);
  }
  changed_.notify_all();
  return true;
}

Json BackupScheduler::run_now(const std::string& id) {
  Json schedule;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Json& j) { return id_of(j) == id; });
    if (it == jobs_.end()) throw not_found("Backup schedule not found: " + id);
    if (running_.count(id)) throw ApiError(409, "The backup \"" + text_field(*it, "name") + "\" is already running");
    running_.insert(id);
    ++workers_;
    schedule = *it;
  }
  return run_schedule(schedule, "manual");
}

Json BackupScheduler::run_schedule(const Json& schedule, const char* trigger) {
  const std::string id = id_of(schedule);
  const auto started = std::chrono::steady_clock::now();
  Json entry = {{"id", random_id("run_")},
                {"scheduleId", id},
                {"jobName", text_field(schedule, "name")},
                {"database", text_field(schedule, "database")},
                {"connectionName", text_field(schedule, "connectionName")},
                {"trigger", trigger},
                {"startedAt", iso_now()}};
  try {
    const BackupOutput output = runner_(schedule, folder_of(schedule));
    entry["status"] = "success";
    entry["fileSize"] = output.size;
    entry["outputTarget"] = output.path;
  } catch (const std::exception& e) {
    entry["status"] = "failed";
    entry["fileSize"] = 0;
    entry["error"] = e.what();
  } catch (...) {
    entry["status"] = "failed";
    entry["fileSize"] = 0;
    entry["error"] = "Unknown failure";
  }
  entry["finishedAt"] = iso_now();
  entry["durationMs"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  {
    std::lock_guard lock(mutex_);
    history_.push_back(entry);
    while (history_.size() > kHistoryLimit) history_.erase(history_.begin());
    persist_history_locked();
    for (auto& job : jobs_) {
      if (id_of(job) != id) continue;
      job["lastStatus"] = entry["status"];
      job["lastRunAt"] = entry["finishedAt"];
      if (entry.contains("error"))
        job["lastError"] = entry["error"];
      else
        job.erase("lastError");
      if (entry.contains("outputTarget")) job["lastOutput"] = entry["outputTarget"];
      try {
        persist_jobs_locked(jobs_);
      } catch (const std::exception& e) {
        std::cerr << "zorvasql-backend: " << e.what() << std::endl;
      }
    }
  }
  if (run_listener_) {
    try {
      run_listener_(schedule, entry);
    } catch (const std::exception& e) {
      std::cerr << "zorvasql-backend: backup listener: " << e.what() << std::endl;
    }
  }
  {
    std::lock_guard lock(mutex_);
    running_.erase(id);
    --workers_;
    idle_.notify_all();  // under the lock: the destructor may be waiting to free this object
  }
  return entry;
}

void BackupScheduler::persist_jobs_locked(const Json& jobs) {
  try {
    write_file_atomic(jobs_file_, dump_json(jobs));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Cannot save the backup schedules: ") + e.what());
  }
}

void BackupScheduler::persist_history_locked() {
  try {
    write_file_atomic(history_file_, dump_json(history_));
  } catch (const std::exception& e) {
    // The run itself is done; its entry stays in memory and goes out with the next write.
    std::cerr << "zorvasql-backend: cannot save the backup history: " << e.what() << std::endl;
  }
}

void BackupScheduler::tick(std::time_t now) {
  std::vector<Json> due;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (const auto& job : jobs_) {
      const std::string id = id_of(job);
      const std::string expr_text = text_field(job, "cronExpression");
      if (!job.value("enabled", false)) {
        next_due_.erase(id);
        continue;
      }
      std::optional<cron::CronExpr> expr;
      try {
        expr = cron::parse(expr_text);
      } catch (const std::exception&) {
        continue;  // stored before the checks existed, or edited by hand: never due
      }
      auto next = next_due_.find(id);
      if (next == next_due_.end() || due_expr_[id] != expr_text) {
        // First sight of the schedule: its first run time from the current minute on (runs missed
        // while the service was not running are not made up).
        const auto t = cron::next_run(*expr, now - now % 60 - 1);
        if (!t) continue;
        next = next_due_.insert_or_assign(id, *t).first;
        due_expr_[id] = expr_text;
      }
      if (next->second > now) continue;
      // Due. The next time is counted from now, so a long outage or a long run gives one run, not a burst.
      if (const auto t = cron::next_run(*expr, now))
        next->second = *t;
      else
        next_due_.erase(next);
      if (running_.count(id)) {
        std::cerr << "zorvasql-backend: backup \"" << text_field(job, "name")
                  << "\" is still running; this run is skipped" << std::endl;
        continue;
      }
      running_.insert(id);
      ++workers_;
      due.push_back(job);
    }
  }
  for (auto& job : due) {
    try {
      std::thread([this, job] { run_schedule(job, "schedule"); }).detach();
    } catch (const std::exception& e) {
      std::lock_guard lock(mutex_);
      running_.erase(id_of(job));
      --workers_;
      idle_.notify_all();
      std::cerr << "zorvasql-backend: cannot start a backup: " << e.what() << std::endl;
    }
  }
}

void BackupScheduler::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return workers_ == 0; });
}

void BackupScheduler::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { loop(); });
}

void BackupScheduler::loop() {
  using std::chrono::system_clock;
  const Clock now_of = now_ ? now_ : Clock([] { return system_clock::now(); });
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // One reading of one clock serves both the tick and the next wake-up. (Reading the time twice, or
    // from two clocks, let a tick that woke at hh:mm:00.001 see hh:mm-1:59 and skip the minute.)
    const system_clock::time_point now = now_of();
    lock.unlock();
    tick(system_clock::to_time_t(now));
    const auto minute = std::chrono::floor<std::chrono::minutes>(now);
    const system_clock::time_point wake = minute + std::chrono::minutes(1);
    if (sleep_until_) {
      sleep_until_(wake);
      lock.lock();
      continue;
    }
    lock.lock();
    // A wake-up before `wake` (spurious, or the clock set back) ticks once more and finds nothing due.
    changed_.wait_until(lock, wake, [this, wake] { return stopping_ || system_clock::now() >= wake; });
  }
}

}  // namespace zorva
