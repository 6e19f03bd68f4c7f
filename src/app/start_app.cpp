#include "app/start_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "app/routes.hpp"
#include "common/settings.hpp"
#include "http/engine.hpp"
#include "http/server.hpp"
#include "middlewares/middlewares.hpp"

namespace kb::app {

void Fatal(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::cerr << stamp << " " << message << std::endl;
  std::exit(1);
}

namespace {

void ConnectDatabase() {
  if (common::Db_port_connect != "true" && common::Db_port_connect != "false") {
    std::cerr << "warning: no database is configured (MAIN_DB_IS_PORT is neither \"true\" nor \"false\"); "
                 "requests that need the database will fail"
              << std::endl;
    return;
  }
  // The database layer connects here.
}

}  // namespace

void StartApp() {
  ConnectDatabase();

  static http::Engine router;
  router.SetDebug(common::Routermode != "release");
  router.Use(&middlewares::RequestLogger);
  router.Use(&middlewares::Recovery);
  middlewares::InitAllowedOrigins(common::WebHost);
  router.Use(&middlewares::CORSMiddleware);
  route(router);
  std::fflush(stdout);

  std::string error = http::ListenAndServe(common::ListenPort(common::Mport), router);
  Fatal(error);
}

}  // namespace kb::app
