#pragma once
// Scheduled backups: the schedules (cron_jobs.json) and their run history (cron_history.json) in the
// data folder, both replaced atomically, and the thread that runs enabled schedules when they are due.
//
// A run dumps the schedule's database with the saved profile of its `connectionId` through the SQL
// dump code and writes `<database>_<local time>.sql` or `.sql.gz` to the schedule's folder (or the
// default folder). The file appears under its final name only when it is complete. Every run, manual
// or scheduled, ends in a history entry and the schedule's `lastStatus`; a failed run records its
// error and the scheduler goes on with the other schedules. A schedule that is still running is not
// started again.
#include "common/json.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zorva {

class ConnectionStore;
class SessionCache;

// What one run produced.
struct BackupOutput {
  std::string path;       // the written file
  std::int64_t size = 0;  // its size in bytes
};

// Runs the backup of one schedule into `folder`; throws with a message on failure.
using BackupRunner = std::function<BackupOutput(const Json& schedule, const std::filesystem::path& folder)>;

// `$XDG_DESKTOP_DIR` from the user's user-dirs.dirs (else ~/Desktop) with ZorvaSQL_Backups inside.
std::filesystem::path default_backup_folder();

class BackupScheduler {
 public:
  BackupScheduler(std::filesystem::path data_dir, std::filesystem::path default_folder, BackupRunner runner);
  ~BackupScheduler();  // stops the thread and waits for running backups
  BackupScheduler(const BackupScheduler&) = delete;
  BackupScheduler& operator=(const BackupScheduler&) = delete;

  // `connection_known(id)` is asked for new schedules: their connection must exist.
  void set_connection_check(std::function<bool(const std::string&)> known) { connection_known_ = std::move(known); }
  // Called after every run with the schedule and its history entry (the audit trail listens here).
  void set_run_listener(std::function<void(const Json& schedule, const Json& entry)> listener) {
    run_listener_ = std::move(listener);
  }

  Json jobs() const;
  Json history() const;
  // Checks and stores a schedule (no `id`: a new one); returns the stored record. Throws ApiError(400)
  // for an invalid expression, folder or field, ApiError(404) for an unknown id; nothing is stored then.
  Json save(const Json& schedule);
  bool remove(const std::string& id);
  // Runs a schedule now and returns its history entry; throws ApiError(404) for an unknown id and
  // ApiError(409) while that schedule is running.
  Json run_now(const std::string& id);

  // The thread's clock: the time now, and a sleep until a time (called without the lock; it should
  // come back early when the scheduler stops). Both default to the system clock and a wait on the
  // scheduler's own condition; tests give a clock of their own before start().
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Sleep = std::function<void(std::chrono::system_clock::time_point)>;
  void set_clock(Clock now, Sleep sleep_until) {
    now_ = std::move(now);
    sleep_until_ = std::move(sleep_until);
  }

  // Starts the thread that checks at every whole minute which schedules are due.
  void start();
  // One pass of the thread at time `now`: starts each enabled schedule whose next run time has come,
  // each on a worker of its own. Tests call it with chosen times.
  void tick(std::time_t now);
  // Waits until no run is in progress.
  void wait_idle();

 private:
  Json run_schedule(const Json& schedule, const char* trigger);  // runs and records; never throws
  void persist_jobs_locked(const Json& jobs);                    // throws when the file cannot be written
  void persist_history_locked();
  std::filesystem::path folder_of(const Json& schedule) const;
  void loop();

  std::filesystem::path jobs_file_;
  std::filesystem::path history_file_;
  std::filesystem::path default_folder_;
  BackupRunner runner_;
  std::function<bool(const std::string&)> connection_known_;
  std::function<void(const Json&, const Json&)> run_listener_;
  Clock now_;
  Sleep sleep_until_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  Json jobs_ = Json::array();
  Json history_ = Json::array();
  std::set<std::string> running_;
  std::map<std::string, std::time_t> next_due_;  // schedule id → next run time
  std::map<std::string, std::string> due_expr_;  // the expression next_due_ was computed from
  int workers_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// The runner of the real service: dump through the session cache with the stored profile.
BackupRunner make_dump_runner(std::shared_ptr<SessionCache> sessions, ConnectionStore& connections);

}  // namespace zorva
