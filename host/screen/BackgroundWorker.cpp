/*
 * A single background thread fed by a bounded queue under one mutex and one condition variable.
 * post appends under the lock, run_ pops each job and runs it with the lock released, and running_
 * lets drain tell an empty queue whose job is still running from one that is truly idle.
 */
#include "host/screen/BackgroundWorker.h"

namespace host {

// A capacity of 0 would leave every post full, so it becomes 1; thread_ is declared last, so the
// thread starts only after the other members exist.
BackgroundWorker::BackgroundWorker(std::size_t capacity)
    : capacity_(capacity ? capacity : 1), thread_([this] { run_(); }) {}

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool BackgroundWorker::post(Job job, bool wait) {
    std::unique_lock lock(mutex_);
    if (jobs_.size() >= capacity_) {
        if (!wait) return false;
        changed_.wait(lock, [this] { return jobs_.size() < capacity_; });
    }
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

void BackgroundWorker::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void BackgroundWorker::run_() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        // Only when stopping and nothing is queued, so the destructor still runs every job posted
        // before it.
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        changed_.notify_all();
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes before the next one is taken
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace host
