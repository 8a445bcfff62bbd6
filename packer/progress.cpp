/*
 * Shows pack progress on one stderr line: the constructor decides once whether to draw and notes
 * the start time, update redraws at most every 250 ms, and finish erases the line.
 */
#include "packer/progress.h"

#include "packer/system.h"

#include <cstdio>

namespace {

constexpr auto refresh_interval = std::chrono::milliseconds(250);
constexpr double mebibyte = 1024.0 * 1024.0;

} // namespace

PackProgress::PackProgress(uint64_t total_entries, uint64_t total_bytes)
    : enabled_(standard_error_is_terminal()), total_entries_(total_entries),
      total_bytes_(total_bytes), start_(Clock::now()), shown_(start_) {}

void PackProgress::update(uint64_t entries_done, uint64_t bytes_done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // shown_ starts at start_, so calls in the first 250 ms draw nothing.
    if (now - shown_ < refresh_interval) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // \r followed by \033[K overwrites the previous report; 52428800 bytes after 10 s reads 50.0
    // MiB at 5.0 MiB/s.
    std::fprintf(stderr, "\r\033[Kpacking: %llu/%llu entries, %.1f/%.1f MiB, %.1f MiB/s",
                 (unsigned long long)entries_done, (unsigned long long)total_entries_,
                 double(bytes_done) / mebibyte, double(total_bytes_) / mebibyte,
                 seconds > 0 ? double(bytes_done) / mebibyte / seconds : 0.0);
    std::fflush(stderr);
}

void PackProgress::finish() {
    if (!enabled_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}
