#include "app/start_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "app/routes.hpp"
#include "auth/token.hpp"
#include "common/settings.hpp"
#include "controller/storage.hpp"
#include "http/engine.hpp"
#include "http/server.hpp"
#include "middlewares/middlewares.hpp"
#include "model/server.hpp"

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
  auto connected = common::Db_port_connect == "true"
                       ? model::Model.Initialize(common::Dbdriver, common::Username, common::Password,
                                                 common::Db_port, common::Host, common::Database,
                                                 common::Dbdebugbool)
                       : model::Model.InitializeUnixSocket(common::Dbdriver, common::Username, common::Password,
                                                           common::Database, common::Unixsocket);
  if (!connected.ok()) Fatal("Error connecting to the database: " + connected.error);
}

// Only the store that the setting selects is made.
void ConnectObjectStore() {
  if (common::WhereFileStored == "gcs") {
    Status made = controller::InitializeGoogleStorage(common::Namebucket);
    if (!made.ok()) Fatal("Error connecting to google storage: " + made.error);
  } else if (common::WhereFileStored == "s3") {
    Status made = controller::InitializeS3DigitalOceanSpaces(common::Namebucket);
    if (!made.ok()) Fatal("Error connecting to s3 do space: " + made.error);
  }
}

}  // namespace

void StartApp() {
  ConnectDatabase();
  ConnectObjectStore();
  if (common::Jwtsecret.size() < auth::kMinSecretBytes) {
    std::cerr << "warning: JWT_SECRET is shorter than " << auth::kMinSecretBytes
              << " bytes; no token is issued or accepted until it is longer" << std::endl;
  }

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
