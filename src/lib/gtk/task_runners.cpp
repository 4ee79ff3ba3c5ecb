#include "task_runners.h"

#include <glib.h>

namespace zorva::gtk {

ThreadPool::ThreadPool(unsigned n) {
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this](std::stop_token st) { loop(st); });
}

ThreadPool::~ThreadPool() {
  for (auto& t : threads_) t.request_stop();
  cv_.notify_all();
}

void ThreadPool::run(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void ThreadPool::loop(std::stop_token st) {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, st, [this] { return !queue_.empty(); });
      if (st.stop_requested()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void DelayedRunner::run(std::function<void()> fn) {
  inner_.run([d = delay_, fn = std::move(fn)] {
    std::this_thread::sleep_for(d);
    fn();
  });
}

void MainContextDispatcher::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

bool MainContextDispatcher::on_ui_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace zorva::gtk
