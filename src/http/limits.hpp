#pragma once
// Time-outs and size limits of the HTTP engine, in one place.
#include <chrono>
#include <cstddef>

namespace kb::http {

using namespace std::chrono_literals;

inline constexpr auto kHeaderReadTimeout = 30s;   // from the first byte to the end of the headers
inline constexpr auto kBodyReadTimeout = 60s;     // reading the body
inline constexpr auto kKeepAliveIdle = 120s;      // waiting for the next request on a kept-alive connection
inline constexpr auto kWriteTimeout = 60s;        // writing one answer

inline constexpr std::size_t kMaxBodyBytes = 12u * 1024 * 1024;  // room for 10 MB images in a form
inline constexpr std::size_t kMaxHeaderBytes = 64u * 1024;

inline constexpr int kIoThreads = 2;             // read, parse and write only
inline constexpr int kWorkerThreads = 8;         // run the handlers; chosen with bench/run
inline constexpr std::size_t kWorkerQueueLimit = 4096;  // requests waiting for a worker before 503

// The slow routes' own pool (sign-in and registration hash a password for tens of milliseconds,
// spreadsheets, calls to other services). Chosen with bench/run --sign-ins: see the README.
inline constexpr int kSlowWorkerThreads = 4;
inline constexpr std::size_t kSlowQueueLimit = 256;

}  // namespace kb::http
