#pragma once
// Background jobs: long work (exports, dumps, script runs, imports) on a worker thread each, followed
// by the front end through GET /jobs/{id}. Ids are random and URL-safe. A finished job stays readable
// for a while so that a late poll still finds it.
#include "common/json.h"
#include "jobs/spool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorva {

struct JobFile {
  std::string filename;
  std::string content_type;
  std::string bytes;                   // a small result kept in memory, or
  std::shared_ptr<SpoolFile> spooled;  // a result spooled to a temporary file
};

// Thrown from Job::checkpoint() when the job was asked to stop.
struct JobStopped {};

class Job {
 public:
  // `result_hold`: how long a result stays after it was first handed out.
  Job(std::string id, std::string kind, std::chrono::milliseconds result_hold = std::chrono::minutes(2));

  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }

  // Called by the worker between units of work: waits while paused, throws JobStopped after a stop.
  void checkpoint();
  // Waits, saying so in the job's message, until `may_start` grants it a turn (asked again on every
  // wake()); throws JobStopped when the job is stopped first.
  void wait_for_turn(const std::function<bool()>& may_start);
  void wake();

  void log(const std::string& line);
  void set_message(const std::string& message);
  void set_table(const std::string& table);
  void set_rows(std::int64_t current, std::int64_t total);
  void set_percent(double percent);
  void set_counter(const std::string& name, std::int64_t value);  // queries, processed, errorsCount, …
  void complete(std::optional<JobFile> file);
  void fail(const std::string& error);
  void mark_stopped();
  // Ends the job as failed without a message (when even that cannot be recorded).
  void fail_quietly() noexcept;

  void pause();
  void resume();
  void request_stop();

  bool finished() const;
  std::chrono::steady_clock::time_point finished_at() const;
  // The JobStatus record. A finished job's file is named in it (`result`: filename, contentType, size
  // and `download`, the address of GET /jobs/{id}/download), never carried in it.
  Json snapshot();
  // The finished job's file for its download. It stays for a short while after its first download (a
  // broken download can be retried), then is dropped with its temporary file; nullopt after that.
  std::optional<JobFile> take_download();
  // Drops the file (its temporary file with it) once it was first downloaded more than the hold before `now`;
  // the registry asks this of every job on its own, so the file goes whether or not anyone looks again.
  void drop_held_result(std::chrono::steady_clock::time_point now);
  // The finished job's file and a counter, for code that runs a job's work itself (scheduled backups).
  std::optional<JobFile> result_file() const;
  std::int64_t counter(const std::string& name) const;

 private:
  const std::string id_;
  const std::string kind_;
  const std::chrono::steady_clock::time_point started_;
  const std::chrono::milliseconds result_hold_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string status_ = "running";
  double percent_ = 0;
  bool paused_ = false;
  bool stop_requested_ = false;
  std::uint64_t wakes_ = 0;
  std::string message_;
  std::vector<std::string> logs_;
  std::int64_t current_rows_ = 0;
  std::int64_t total_rows_ = 0;
  std::string current_table_;
  std::map<std::string, std::int64_t> counters_;
  std::string error_;
  std::optional<JobFile> file_;
  std::chrono::steady_clock::time_point finished_at_{};
  std::optional<std::chrono::steady_clock::time_point> result_fetched_at_;
};

// Finished jobs go `keep_finished` after they ended, and a job's file `result_hold` after its first download;
// a sweeper thread of the registry removes them when due, not only when the next call comes.
class JobRegistry {
 public:
  explicit JobRegistry(std::chrono::minutes keep_finished = std::chrono::minutes(30),
                       std::chrono::milliseconds result_hold = std::chrono::minutes(2));
  ~JobRegistry();  // stops and joins every worker and the sweeper
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  // Starts `work` on its own thread. An exception from it fails the job with its message. At most
  // ZORVA_MAX_RUNNING_JOBS jobs (4 unless set) work at once; the others wait their turn in order.
  std::shared_ptr<Job> start(const std::string& kind, std::function<void(Job&)> work);
  std::shared_ptr<Job> find(const std::string& id);

 private:
  void prune_locked();
  void sweep();
  bool take_turn(const Job& job);
  // A job's worker is done (with its turn, or stopped while it waited): the next in line may go.
  void leave(const Job& job, bool had_turn);

  std::chrono::minutes keep_finished_;
  std::chrono::milliseconds result_hold_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::condition_variable sweeper_wake_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  int active_workers_ = 0;
  const int max_running_;
  int running_ = 0;
  std::deque<const Job*> waiting_;  // jobs that wait for a turn, first come first
  bool closing_ = false;
  std::thread sweeper_;
};

}  // namespace zorva
