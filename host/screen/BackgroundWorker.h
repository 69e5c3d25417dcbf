#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

// One thread that runs jobs in the order they were posted, with a bounded queue: a producer that
// must not fall behind (a real-time capture) has a job dropped when the queue is full, one that
// can wait (virtual time) waits for room. Jobs may hold large pictures, so the bound is small.
class BackgroundWorker {
  public:
    using Job = std::function<void()>;

    explicit BackgroundWorker(std::size_t capacity);
    // Runs the jobs still queued, then stops.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Queues `job`; when the queue is full, waits for room when `wait`, otherwise drops the job
    // and answers false.
    bool post(Job job, bool wait);
    // Waits until every job posted so far has run.
    void drain();

  private:
    void run_();

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a job is being run
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace host
