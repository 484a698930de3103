/*
 * Runs one job on a worker thread while a second thread, the ticker, posts a tick about every 100
 * ms until the job ends. The worker calls the engine and copies what each callback reports into
 * closures posted through the UI queue. When the engine returns, it posts a last closure that
 * joins both threads, clears state_ and delivers finished. Posted closures check the alive flag,
 * so none of them acts once the runner has been destroyed.
 */
#include "job_runner.h"

#include <chrono>

#include "job_status.h"

namespace kvtgui {

// Shared by the GUI thread, the worker and the ticker.
struct JobRunner::State {
  kvt::JobControl control;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  // Whether the runner still exists: what is posted after it went does nothing.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Asks the job to stop and disables closures already posted before joining, so this waits until
// the engine returns.
JobRunner::~JobRunner() {
  if (state_) {
    state_->control.stop = true;
    *state_->alive = false;
  }
  Join();
}

void JobRunner::Join() {
  if (worker_.joinable()) worker_.join();
  if (ticker_.joinable()) ticker_.join();
}

void JobRunner::Start(const JobRequest& request, const JobEngine& engine, JobEvents events) {
  // state_ stays set until the finished closure resets it, so a Start while a job runs is ignored.
  if (state_) return;
  Join();
  auto state = std::make_shared<State>();
  state_ = state;
  std::weak_ptr<bool> alive = state->alive;
  // Runs fn on the GUI thread, unless the runner has gone by then.
  auto post = [this, alive](std::function<void()> fn) {
    queue_.Post([alive, fn = std::move(fn)] {
      if (auto a = alive.lock(); a && *a) fn();
    });
  };

  worker_ = std::thread([this, state, request, engine, events, post] {
    auto end = std::make_shared<JobEnd>();
    int32_t& result = end->result;
    kvt::Report* report = &end->report;
    if (request.mode == kModeList) {
      result = engine.list(
          request.archive.c_str(),
          [&](const TArchiveHeader* header, const TListItem* item) -> int32_t {
            // A null item carries the header, whose member count becomes the total the bar divides
            // by.
            if (!item) {
              state->control.total = header->FileCount;
              return 0;
            }
            state->control.Add(1);
            // Copied so that the posted closure holds no pointer into the engine's data.
            TListItem copy = *item;
            post([events, copy] { events.item(copy); });
            return 0;
          },
          report);
    } else {
      kvt::ProgressFn progress = [&](const char* path, const TArchiveHeader*, int32_t index,
                                     int32_t size, int32_t written) -> int32_t {
        if (written != KVT_PROGRESS_MEMBER) return 0;
        std::string p = path ? path : "";
        post([events, p, index, size] { events.member(p, index, size); });
        return 0;
      };
      const auto& run = request.mode == kModeCreate ? engine.create : engine.extract;
      result = run(request.archive.c_str(), request.second.c_str(), progress, report,
                   &state->control);
    }
    {
      // Set under the mutex so that the ticker's predicate sees it and its wait ends.
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
    }
    state->ended_cv.notify_all();
    end->done = state->control.done;
    end->total = state->control.total;
    end->stopped = state->control.Stopped();
    post([this, events, end] {
      Join();
      state_.reset();
      events.finished(*end);
    });
  });

  // The bar moves while a large member is copied, when no callback comes.
  ticker_ = std::thread([state, events, post] {
    std::unique_lock<std::mutex> lock(state->mutex);
    // wait_for returns true once ended is set, which ends the loop; each 100 ms timeout posts one
    // tick.
    while (!state->ended_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return state->ended; }))
      post([events] { events.tick(); });
  });
}

void JobRunner::Stop() {
  if (state_) state_->control.stop = true;
}

bool JobRunner::StopAsked() const { return state_ && state_->control.Stopped(); }

uint64_t JobRunner::Done() const { return state_ ? state_->control.done.load() : 0; }

uint64_t JobRunner::Total() const { return state_ ? state_->control.total.load() : 0; }

}  // namespace kvtgui
