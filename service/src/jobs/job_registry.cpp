#include "jobs/job_registry.h"
#include "common/heap.h"

#include "store/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <thread>

namespace zorva {

Job::Job(std::string id, std::string kind, std::chrono::milliseconds result_hold)
    : id_(std::move(id)),
      kind_(std::move(kind)),
      started_(std::chrono::steady_clock::now()),
      result_hold_(result_hold) {}

void Job::checkpoint() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return !paused_ || stop_requested_; });
  if (stop_requested_) throw JobStopped{};
}

void Job::wait_for_turn(const std::function<bool()>& may_start) {
  // `may_start` takes the registry's lock, so it is asked without this job's lock held.
  bool waited = false;
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      if (stop_requested_) throw JobStopped{};
      seen = wakes_;
    }
    const bool go = may_start();
    std::unique_lock lock(mutex_);
    if (go) {
      if (waited) message_.clear();
      return;
    }
    if (!waited) message_ = "Waiting for another job to finish...";
    waited = true;
    cv_.wait(lock, [&] { return stop_requested_ || wakes_ != seen; });
  }
}

void Job::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  cv_.notify_all();
}

void Job::log(const std::string& line) {
  std::lock_guard lock(mutex_);
  logs_.push_back(line);
}

void Job::set_message(const std::string& message) {
  std::lock_guard lock(mutex_);
  message_ = message;
}

void Job::set_table(const std::string& table) {
  std::lock_guard lock(mutex_);
  current_table_ = table;
}

void Job::set_rows(std::int64_t current, std::int64_t total) {
  std::lock_guard lock(mutex_);
  current_rows_ = current;
  total_rows_ = total;
}

void Job::set_percent(double percent) {
  std::lock_guard lock(mutex_);
  percent_ = std::isfinite(percent) ? std::min(100.0, std::max(0.0, percent)) : 0.0;
}

void Job::set_counter(const std::string& name, std::int64_t value) {
  std::lock_guard lock(mutex_);
  counters_[name] = value;
}

void Job::complete(std::optional<JobFile> file) {
  std::lock_guard lock(mutex_);
  status_ = "completed";
  percent_ = 100;
  file_ = std::move(file);
  finished_at_ = std::chrono::steady_clock::now();
}

void Job::fail(const std::string& error) {
  std::lock_guard lock(mutex_);
  status_ = "failed";
  error_ = error.empty() ? "The job failed" : error;
  logs_.push_back("Error: " + error_);
  finished_at_ = std::chrono::steady_clock::now();
}

void Job::fail_quietly() noexcept {
  std::lock_guard lock(mutex_);
  status_ = "failed";
  finished_at_ = std::chrono::steady_clock::now();
}

void Job::mark_stopped() {
  std::lock_guard lock(mutex_);
  status_ = "stopped";
  logs_.push_back("Stopped by the user");
  finished_at_ = std::chrono::steady_clock::now();
}

void Job::pause() {
  std::lock_guard lock(mutex_);
  if (status_ == "running") paused_ = true;
}

void Job::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  cv_.notify_all();
}

void Job::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  cv_.notify_all();
}

bool Job::finished() const {
  std::lock_guard lock(mutex_);
  return status_ != "running";
}

std::chrono::steady_clock::time_point Job::finished_at() const {
  std::lock_guard lock(mutex_);
  return finished_at_;
}

namespace {

std::string format_elapsed(std::chrono::steady_clock::duration d) {
  auto total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>((total / 60) % 60), static_cast<long long>(total % 60));
  return buf;
}

}  // namespace

std::optional<JobFile> Job::result_file() const {
  std::lock_guard lock(mutex_);
  return file_;
}

std::int64_t Job::counter(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = counters_.find(name);
  return it == counters_.end() ? 0 : it->second;
}

Json Job::snapshot() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (file_ && result_fetched_at_ && now - *result_fetched_at_ > result_hold_) file_.reset();
  auto end = status_ == "running" ? std::chrono::steady_clock::now() : finished_at_;
  Json job = {
      {"id", id_},
      {"type", kind_},
      {"status", status_},
      {"percent", std::round(percent_ * 10) / 10},
      {"isPaused", paused_ && status_ == "running"},
      {"elapsedTime", format_elapsed(end - started_)},
      {"message", message_},
      {"logs", logs_},
      {"currentRows", current_rows_},
      {"totalRows", total_rows_},
      {"currentTable", current_table_},
  };
  for (const auto& [name, value] : counters_) job[name] = value;
  if (!error_.empty()) job["error"] = error_;
  if (file_) {
    std::int64_t size = static_cast<std::int64_t>(file_->bytes.size());
    if (file_->spooled) {
      std::error_code ec;
      const auto on_disk = std::filesystem::file_size(file_->spooled->path(), ec);
      size = ec ? 0 : static_cast<std::int64_t>(on_disk);
    }
    job["result"] = {{"filename", file_->filename},
                     {"contentType", file_->content_type},
                     {"size", size},
                     {"download", "/api/jobs/" + id_ + "/download"}};
  }
  return job;
}

void Job::drop_held_result(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (file_ && result_fetched_at_ && now - *result_fetched_at_ > result_hold_) file_.reset();
}

std::optional<JobFile> Job::take_download() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (file_ && result_fetched_at_ && now - *result_fetched_at_ > result_hold_) file_.reset();
  if (!file_) return std::nullopt;
  if (!result_fetched_at_) result_fetched_at_ = now;
  return file_;
}

namespace {

int max_running_jobs() {
  if (const char* set = std::getenv("ZORVA_MAX_RUNNING_JOBS"); set && *set) {
    char* end = nullptr;
    const long value = std::strtol(set, &end, 10);
    if (end && *end == '\0' && value > 0 && value <= 64) return static_cast<int>(value);
  }
  return 4;
}

}  // namespace

JobRegistry::JobRegistry(std::chrono::minutes keep_finished, std::chrono::milliseconds result_hold)
    : keep_finished_(keep_finished),
      result_hold_(result_hold),
      max_running_(max_running_jobs()),
      sweeper_([this] { sweep(); }) {}

// A turn goes to the first in line.
bool JobRegistry::take_turn(const Job& job) {
  std::lock_guard lock(mutex_);
  if (std::find(waiting_.begin(), waiting_.end(), &job) == waiting_.end()) waiting_.push_back(&job);
  if (running_ >= max_running_ || waiting_.front() != &job) return false;
  waiting_.pop_front();
  ++running_;
  return true;
}

void JobRegistry::leave(const Job& job, bool had_turn) {
  std::vector<std::shared_ptr<Job>> queued;
  {
    std::lock_guard lock(mutex_);
    if (had_turn) --running_;
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &job), waiting_.end());
    for (const Job* waiting : waiting_)
      if (auto it = jobs_.find(waiting->id()); it != jobs_.end()) queued.push_back(it->second);
  }
  for (auto& next : queued) next->wake();
}

JobRegistry::~JobRegistry() {
  {
    std::unique_lock lock(mutex_);
    for (auto& [id, job] : jobs_) job->request_stop();
    idle_.wait(lock, [&] { return active_workers_ == 0; });
    closing_ = true;
  }
  sweeper_wake_.notify_all();
  sweeper_.join();
}

void JobRegistry::sweep() {
  // A quarter of the hold between rounds (within 50 ms and 10 s): a file goes at most that long after it is due.
  const auto round =
      std::clamp<std::chrono::milliseconds>(result_hold_ / 4, std::chrono::milliseconds(50), std::chrono::seconds(10));
  std::unique_lock lock(mutex_);
  while (!sweeper_wake_.wait_for(lock, round, [&] { return closing_; })) {
    prune_locked();
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, job] : jobs_) job->drop_held_result(now);
  }
}

std::shared_ptr<Job> JobRegistry::start(const std::string& kind, std::function<void(Job&)> work) {
  std::lock_guard lock(mutex_);
  prune_locked();
  auto job = std::make_shared<Job>(random_id("job_", 24), kind, result_hold_);
  jobs_[job->id()] = job;
  ++active_workers_;
  std::thread([this, job, work = std::move(work)] {
    bool turn = false;
    try {
      try {
        job->wait_for_turn([&] { return take_turn(*job); });
        turn = true;
        work(*job);
        if (!job->finished()) job->complete(std::nullopt);
      } catch (const JobStopped&) {
        job->mark_stopped();
      } catch (const std::bad_alloc&) {
        // The work's memory is freed by now; the job fails, the service goes on.
        job->fail("The job ran out of memory and was ended");
      } catch (const std::exception& e) {
        job->fail(e.what());
      } catch (...) {
        job->fail("The job failed with an unknown error");
      }
    } catch (...) {
      // Recording the outcome failed too (no memory even for that): the status still leaves "running".
      job->fail_quietly();
    }
    leave(*job, turn);
    // Large reads and writes leave freed memory with the allocator; give it back to the system.
    hand_back_free_memory();
    std::lock_guard done(mutex_);
    --active_workers_;
    idle_.notify_all();
  }).detach();
  return job;
}

std::shared_ptr<Job> JobRegistry::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  prune_locked();
  auto it = jobs_.find(id);
  return it == jobs_.end() ? nullptr : it->second;
}

void JobRegistry::prune_locked() {
  auto now = std::chrono::steady_clock::now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->second->finished() && now - it->second->finished_at() > keep_finished_)
      it = jobs_.erase(it);
    else
      ++it;
  }
}

}  // namespace zorva
