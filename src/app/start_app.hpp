#pragma once
#include <string_view>

namespace kb::app {

// Connects the database, builds the engine with its middleware and routes, and serves on the
// configured port. Returns only by ending the process.
[[noreturn]] void StartApp();

// Writes "<yyyy/mm/dd hh:mm:ss> <message>" on standard error and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace kb::app
