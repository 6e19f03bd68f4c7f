#pragma once
// Time-outs and size limits of the HTTP engine, in one place.
#include <algorithm>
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

// The I/O threads read, parse and route requests, and answer the inline routes themselves; the
// workers write the answers of the rest when the socket takes them at once (see server.cpp).
// Measured with bench/run --quick on 8 shared cores, GET /api/v1/ (answered inline): 2 threads gave
// 52,000-67,000 requests/s at 30-38 µs of CPU per request, 4 gave 110,000-120,000 at 33-36 µs, 8 no
// more requests at 50 µs; the database reads kept their rate with each. So one per two of the CPUs
// the process may use (http/cpus.hpp), and at least two. IO_THREADS sets another count.
inline int IoThreads(int usable_cpus) { return std::max(2, usable_cpus / 2); }
// The requests of one caller (one company's staff, say) hold at most this many database
// connections at once, whichever pools serve them: a sale's rows (its company's list counts, its
// stock rows) are locked from its insert to its COMMIT, and one company's sales past 8 at once only
// wait for each other there. A caller holds as many fast workers at most: a worker past its
// connections would only wait for one, and each quick read would wait for its caller's connection
// (with 16 workers and no such limit, GET by id lost half its rate and more; bench/run,
// docs/benchmark.md).
inline constexpr int kCallerConnections = 8;
// Run the handlers; chosen with bench/run. A worker blocks for each database round trip, so the
// pool is near the core count: 8 gave the best rate to one caller. Two more serve the other callers
// at once while one caller's burst holds its 8, instead of after one of the burst's requests ends.
// Writing the answer on the worker adds one system call and saves waking an I/O thread. The count
// does not follow the CPUs: a worker mostly waits for the database. WORKER_THREADS sets another
// count; a caller still holds at most kCallerConnections of them.
inline constexpr int kWorkerThreads = kCallerConnections + 2;
inline constexpr std::size_t kWorkerQueueLimit = 4096;  // requests waiting for a worker before 503

// Every pool takes turns between callers (http/worker_pool.hpp): while another caller's request
// waits, one caller (an account, or every request without a verified token together) holds at most
// half of a pool's workers, rounded up, so that a burst of slow requests of one company leaves the
// other half to the rest. Alone, a caller gets every worker (of the fast pool, kCallerConnections
// of them). Half and not all but one: two busy callers then settle at half each whatever their
// requests cost. The slow pools take turns too: one
// account's downloads hold one of the spreadsheet pool's two threads while another's download
// waits, its hanging uploads 8 of the outside pool's 16; the sign-ins of the hashing pool are all
// anonymous and keep one queue, first come first served, as before.
inline int CallerCap(int threads) { return std::max(1, (threads + 1) / 2); }

// Slow work has one pool per kind, so that no kind can hold another (sign-in waits for no mail
// and no spreadsheet). A full queue answers 503 "server busy" like the fast pool's. Measured on
// the former single slow pool of 4 threads: 4 mails to a service that never answers held the next
// sign-in 14 s, 4 hanging S3 uploads 23.5 s, 8 year spreadsheets of 100,000 sales 6 s.

// Password hashing (sign-in, a password set by a staff update, registration and staff creation
// with the local file store): bcrypt is about 55 ms of CPU per hash and nothing else, so four
// threads hash on at most half of the 8 cores, leaving the rest to the reads, and keep sign-in's
// rate (bench/run --sign-ins, see docs/benchmark.md). 256 waiting sign-ins at about 70/s are under four
// seconds of waiting; beyond that a client is better told 503.
inline constexpr int kHashWorkerThreads = 4;
inline constexpr std::size_t kHashQueueLimit = 256;

// Calls to outside services made for signed-in callers (cloud uploads, staff creation with a cloud
// store). A thread waiting for an answer costs no CPU, only its stack, so there are enough of
// them for a store that hangs: 16 uploads can wait their full time limit (S3 60 s, Cloud Storage
// 120 s) while the rest queue. 64 waiting are about two seconds of work at an answering store's
// pace (16 threads, half a second per upload); beyond that the store is down or overloaded and
// 503 is the honest answer.
inline constexpr int kOutsideWorkerThreads = 16;
inline constexpr std::size_t kOutsideQueueLimit = 64;

// Calls to outside services that anyone may start without an account: forgotten password (mail),
// Google sign-in (the key set), registration with a cloud store (the photo). A pool of their own,
// small, so that strangers cannot fill what signed-in users need: at most 4 such calls wait at once
// and 16 more queue; a flood of them answers 503. A reset mail is rare for one account, and 4
// threads still send ten or more a second to a service that answers in a few hundred milliseconds.
inline constexpr int kOpenOutsideWorkerThreads = 4;
inline constexpr std::size_t kOpenOutsideQueueLimit = 16;

// Spreadsheet downloads: each streams every matching row of one statement into a workbook written
// row by row to a file, which the answer then sends in pieces; a year of 100,000 sales (a 2.1 MiB workbook) took 11 s alone on the loaded
// bench machine (bench/run --slow-load). Two at a time keep that to two cores and two database
// connections whatever the burst; 8 waiting are under a minute of work at that pace, beyond which
// a client is better told 503 at once than left to give up.
inline constexpr int kSpreadsheetWorkerThreads = 2;
inline constexpr std::size_t kSpreadsheetQueueLimit = 8;

}  // namespace kb::http
