#pragma once
// Where work runs on GTK: worker threads for the asynchronous host commands, and the UI thread (GLib's main
// context) for everything that touches windows.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ports.h"

namespace zorva::gtk {

// Worker threads for the asynchronous host commands.
class ThreadPool final : public TaskRunner {
 public:
  explicit ThreadPool(unsigned n);
  ~ThreadPool() override;
  void run(std::function<void()> fn) override;

 private:
  void loop(std::stop_token st);
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> threads_;
};

// Test runs only: holds every asynchronous command back a while, so a test can reload the page before it answers.
class DelayedRunner final : public TaskRunner {
 public:
  DelayedRunner(TaskRunner& inner, std::chrono::milliseconds delay) : inner_(inner), delay_(delay) {}
  void run(std::function<void()> fn) override;

 private:
  TaskRunner& inner_;
  std::chrono::milliseconds delay_;
};

// Runs a function on the UI thread (the default main context), from any thread.
class MainContextDispatcher final : public UiDispatcher {
 public:
  void post(std::function<void()> fn) override;
  // True on the UI thread.
  static bool on_ui_thread();
};

}  // namespace zorva::gtk
