#pragma once
// Time-outs and size limits of the HTTP engine, in one place.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

namespace kb::http {

using namespace std::chrono_literals;

inline constexpr auto kHeaderReadTimeout = 30s;   // from the first byte to the end of the headers
inline constexpr auto kBodyReadTimeout = 60s;     // reading the body
inline constexpr auto kKeepAliveIdle = 120s;      // waiting for the next request on a kept-alive connection
inline constexpr auto kWriteTimeout = 60s;        // writing one answer

inline constexpr std::size_t kMaxBodyBytes = 12u * 1024 * 1024;  // room for 10 MB images in a form
inline constexpr std::size_t kMaxHeaderBytes = 64u * 1024;

// The I/O threads read, parse and route requests, and answer the inline routes themselves; the
// workers write the answers of the rest (see server.cpp). Measured with bench/run --quick on 8
// shared cores, GET /api/v1/ (answered inline): 2 threads gave 52,000-67,000 requests/s at 30-38 µs
// of CPU per request, 4 gave 110,000-120,000 at 33-36 µs, 8 no more requests at 50 µs; the
// database reads kept their rate with each. So one per two cores, and at least two.
inline int IoThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::max(2, static_cast<int>(cores / 2));
}
// Run the handlers; chosen with bench/run. A worker blocks for each database round trip, so the
// pool is near the core count: 8 gave the best rate, 16 or 32 lost it to thread hand-offs. Writing
// the answer on the worker adds one system call and saves waking an I/O thread.
inline constexpr int kWorkerThreads = 8;
inline constexpr std::size_t kWorkerQueueLimit = 4096;  // requests waiting for a worker before 503

// The slow routes' own pool (sign-in and registration hash a password for tens of milliseconds,
// spreadsheets, calls to other services). Chosen with bench/run --sign-ins: see the README.
inline constexpr int kSlowWorkerThreads = 4;
inline constexpr std::size_t kSlowQueueLimit = 256;

}  // namespace kb::http
