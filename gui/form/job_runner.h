// One job of the job dialog on a thread of its own: the engine call, what
// its callbacks report handed to the GUI thread, the byte counts and the
// request to stop.
#ifndef KVT_GUI_FORM_JOB_RUNNER_H_
#define KVT_GUI_FORM_JOB_RUNNER_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "create.h"
#include "extract.h"
#include "index_reader.h"
#include "kvt_abi.h"
#include "ports.h"
#include "progress.h"
#include "report.h"

namespace kvtgui {

// The engine operations that jobs call: the engine's own, unless a test
// puts a stand-in there.
struct JobEngine {
  std::function<int32_t(const char*, const kvt::ListFn&, kvt::Report*)> list =
      [](const char* archive, const kvt::ListFn& each, kvt::Report* report) {
        return kvt::ListArchive(archive, each, report);
      };
  std::function<int32_t(const char*, const char*, const kvt::ProgressFn&, kvt::Report*,
                        kvt::JobControl*)>
      extract = [](const char* archive, const char* target, const kvt::ProgressFn& progress,
                   kvt::Report* report, kvt::JobControl* control) {
        return kvt::ExtractArchive(archive, target, progress, report, control);
      };
  std::function<int32_t(const char*, const char*, const kvt::ProgressFn&, kvt::Report*,
                        kvt::JobControl*)>
      create = [](const char* archive, const char* spec, const kvt::ProgressFn& progress,
                  kvt::Report* report, kvt::JobControl* control) {
        // What the format cannot hold is left out and named in Details.
        return kvt::CreateArchive(archive, spec, progress, report, control, kvt::Unfit::kLeaveOut);
      };
};

struct JobRequest {
  int mode = 0;
  std::string archive;
  std::string second;  // the filespec or the destination directory
};

// How a job ended.
struct JobEnd {
  int32_t result = 0;
  kvt::Report report;
  uint64_t done = 0;   // bytes (members, when listing)
  uint64_t total = 0;
  bool stopped = false;  // a stop was asked before it ended
};

// What the job's callbacks report, on the GUI thread.
struct JobEvents {
  std::function<void(const TListItem& item)> item;
  std::function<void(const std::string& path, int32_t index, int32_t size)> member;
  std::function<void()> tick;  // now and then while the job runs
  std::function<void(const JobEnd& end)> finished;
};

class JobRunner {
 public:
  explicit JobRunner(UiQueue& queue) : queue_(queue) {}
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts the job; its events come through the queue, the last one
  // `finished`, after which the runner is idle again.
  void Start(const JobRequest& request, const JobEngine& engine, JobEvents events);
  bool Running() const { return state_ != nullptr; }
  // Asks the running job to stop (extraction after its current member,
  // creation at once, without an archive).
  void Stop();
  bool StopAsked() const;
  // Bytes (members, when listing) done and to do, as the job counts them.
  uint64_t Done() const;
  uint64_t Total() const;

 private:
  struct State;
  void Join();

  UiQueue& queue_;
  std::shared_ptr<State> state_;
  std::thread worker_;
  std::thread ticker_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_JOB_RUNNER_H_
