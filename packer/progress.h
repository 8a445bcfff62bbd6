/*! Progress of a pack on a terminal: entries and bytes done, throughput, refreshed a few times a
 *  second on one line of stderr. Silent when stderr is not a terminal.
 */
#pragma once

#include <chrono>
#include <cstdint>

class PackProgress {
  public:
    PackProgress(uint64_t total_entries, uint64_t total_bytes);
    void update(uint64_t entries_done, uint64_t bytes_done);
    /*! Clears the progress line. */
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    uint64_t total_entries_;
    uint64_t total_bytes_;
    Clock::time_point start_;
    Clock::time_point shown_;
};
