#pragma once
// Plain HTTP/1.1 listener: a few I/O threads read, parse and write; handlers run on one of two
// worker pools, the one of their route (fast or slow).
#include <cstdint>
#include <string>

namespace kb::http {

class Engine;

// Binds every interface on the port and serves until the process ends. Returns only on failure,
// with the error's text.
std::string ListenAndServe(const std::string& port, const Engine& engine);

}  // namespace kb::http
