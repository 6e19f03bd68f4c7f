#pragma once
// Plain HTTP/1.1 listener: a few I/O threads read and parse requests and answer the inline routes;
// the other handlers run on their route's worker pool (fast, or the one of their kind of slow
// work), and the worker writes the answer itself when the socket takes it at once (see server.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "http/cpus.hpp"

namespace kb::http {

class Engine;

// How a server stops. `wait` returns when it is to stop; the server then closes its listening socket
// (new connections are refused), answers the requests it has begun to receive, each with
// "Connection: close", closes the connections that wait for a next request, and once none is left
// or `grace` has passed calls `done` with the number still open, which ends the process.
struct Shutdown {
  std::function<void()> wait;
  std::chrono::seconds grace{10};
  std::function<void(std::size_t left)> done;
};

// Binds every interface on the port and serves until the process ends, or with a shutdown until it
// is asked to stop. Once the socket listens, `listening` (when set) is called with its address
// ("[::]:2222", or "0.0.0.0:2222" without IPv6). `counts` sets the I/O threads and the fast pool's
// workers. Returns only on failure, with the error's text.
std::string ListenAndServe(const std::string& port, const Engine& engine, const ThreadCounts& counts,
                           const Shutdown* shutdown = nullptr,
                           const std::function<void(const std::string& address)>& listening = {});

}  // namespace kb::http
