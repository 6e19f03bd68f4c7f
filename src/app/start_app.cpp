#include "app/start_app.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/routes.hpp"
#include "auth/token.hpp"
#include "common/settings.hpp"
#include "controller/storage.hpp"
#include "http/engine.hpp"
#include "http/limits.hpp"
#include "http/server.hpp"
#include "middlewares/line_writer.hpp"
#include "middlewares/middlewares.hpp"
#include "model/server.hpp"
#include "model/trx_code.hpp"
#include "services/upload/upload.hpp"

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

// Who a request is to the worker pools, which take turns between callers: the account its token
// names when the token verifies, so that a forged token cannot queue requests as another account.
// Every request without such a token (sign-in, registration, a forgotten password, a token that
// fails) is one caller together, not one per peer address: behind the usual reverse proxy every
// peer is the proxy, and strangers with many addresses would take many turns from the accounts.
// Together they take one turn and, while an account waits, at most half of a pool's workers.
uint64_t CallerOf(const http::Request& request) { return auth::VerifiedAccount(request).value_or(0); }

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
  model::Model.Main().LimitPerCaller(http::kCallerConnections);
  // Codes stored by other means (an import, an older server) move the document code sequences on,
  // once here rather than on every creation.
  try {
    model::CatchUpCodeSequences(model::Model.Main());
  } catch (const std::exception& e) {
    std::cerr << "warning: the document code sequences could not be caught up with the stored codes (" << e.what()
              << "); run migrate" << std::endl;
  }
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

// Settings with which the server starts but a first day fails: a warning each, as for a short
// JWT_SECRET.
void WarnAboutSettings() {
  if (common::Jwtsecret.size() < auth::kMinSecretBytes) {
    std::cerr << "warning: JWT_SECRET is shorter than " << auth::kMinSecretBytes
              << " bytes; no token is issued or accepted until it is longer" << std::endl;
  }
  auto ttl = auth::ParseTimeToLive(common::Jwttimetolive);
  if (!ttl.ok()) {
    std::cerr << "warning: JWT_TIME_TO_LIVE is not a whole number of seconds; every sign-in answers "
                 "\"Please try to login later\""
              << std::endl;
  } else if (*ttl.value <= 0) {
    std::cerr << "warning: JWT_TIME_TO_LIVE is not above 0; every token has expired when it is issued" << std::endl;
  }
  if (!services::upload::KnownFileStore(common::WhereFileStored)) {
    std::cerr << "warning: GCS_WHERE_FILE_STORED is neither \"local\", \"s3\" nor \"gcs\"; uploaded pictures "
                 "are dropped"
              << std::endl;
  }
}

// The I/O threads and the workers, from the usable CPUs unless a setting names a count.
http::ThreadCounts ChosenThreadCounts() {
  const std::pair<const char*, const std::string*> settings[] = {{"IO_THREADS", &common::IoThreads},
                                                                 {"WORKER_THREADS", &common::WorkerThreads}};
  for (const auto& [name, value] : settings) {
    if (!value->empty() && !http::ParseThreadsSetting(*value)) {
      std::cerr << "warning: " << name << " is not a whole number from 1 to " << http::kMaxThreadsSetting
                << "; the count is chosen from the CPUs" << std::endl;
    }
  }
  return http::ChooseThreadCounts(http::UsableCpus(), common::IoThreads, common::WorkerThreads);
}

// The one line that says where and how the server serves.
std::string ListeningLine(const std::string& address) {
  std::string database = "no database";
  if (common::Db_port_connect == "true") {
    database = common::Dbdriver + " at " + common::Host + ":" + common::Db_port + "/" + common::Database;
  } else if (common::Db_port_connect == "false") {
    database = common::Dbdriver + " through " + common::Unixsocket + "/" + common::Database;
  }
  const std::string uploads = services::upload::KnownFileStore(common::WhereFileStored) ? common::WhereFileStored
                                                                                         : std::string("dropped");
  return "listening on " + address + " (every interface), " +
         (common::Routermode == "release" ? "release" : "debug") + " mode, database " + database + ", uploads " +
         uploads;
}

// SIGTERM and SIGINT are taken by sigwait() alone: blocked here, before any thread starts, every
// thread inherits the mask, so neither ends the process in the middle of a request.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// The stop of a server behind a load balancer that takes money writes: the first signal drains
// (see http::Shutdown), a second one during the drain ends the process at once, with 128 + the
// signal's number (143 for SIGTERM, 130 for SIGINT).
http::Shutdown StopOnSignal(sigset_t set, int grace_seconds) {
  http::Shutdown shutdown;
  shutdown.grace = std::chrono::seconds(grace_seconds);
  shutdown.wait = [set] {
    int first = 0;
    sigwait(&set, &first);
    std::thread([set] {
      int second = 0;
      sigwait(&set, &second);
      _exit(128 + second);
    }).detach();
  };
  shutdown.done = [grace_seconds](std::size_t left) {
    if (left > 0) {
      std::cerr << "stopping: " << left << " connections still open after " << grace_seconds << " s" << std::endl;
    }
    middlewares::StdoutLines().Flush();
    std::fflush(nullptr);
    // Not exit(): a request still served past the grace must not meet the static objects' ends.
    std::_Exit(0);
  };
  return shutdown;
}

}  // namespace

void StartApp() {
  sigset_t stop_signals = BlockStopSignals();
  ConnectDatabase();
  ConnectObjectStore();
  WarnAboutSettings();

  static http::Engine router;
  router.SetDebug(common::Routermode != "release");
  router.Use(&middlewares::RequestLogger);
  if (!common::RefusalLogDir.empty()) {
    if (middlewares::OpenRefusalLog(common::RefusalLogDir)) {
      router.Use(&middlewares::RefusalLog);  // outside Recovery: it sees the answers Recovery makes
    } else {
      std::cerr << "warning: REFUSAL_LOG_DIR " << common::RefusalLogDir
                << " cannot be written; refusals are not written down" << std::endl;
    }
  }
  router.Use(&middlewares::CallerConnections);
  router.Use(&middlewares::Recovery);
  middlewares::InitAllowedOrigins(common::WebHost);
  router.Use(&middlewares::CORSMiddleware);
  route(router);
  router.SetCallerKey(&CallerOf);
  std::fflush(stdout);

  std::optional<int> grace = common::ShutdownGraceSeconds(common::ShutdownGrace);
  if (!grace) {
    std::cerr << "warning: SHUTDOWN_GRACE_SECONDS is not a whole number of seconds up to "
              << common::kMaxShutdownGraceSeconds << "; " << common::kDefaultShutdownGraceSeconds << " is used"
              << std::endl;
  }
  for (const common::TimeLimit* limit : common::kTimeLimits) {
    if (!common::TimeLimitSeconds(*limit->setting, limit->default_seconds)) {
      std::cerr << "warning: " << limit->env_name << " is not a whole number of seconds from 1 to "
                << common::kMaxTimeLimitSeconds << "; " << limit->default_seconds << " is used" << std::endl;
    }
  }
  http::Shutdown shutdown = StopOnSignal(stop_signals, grace.value_or(common::kDefaultShutdownGraceSeconds));
  const http::ThreadCounts threads = ChosenThreadCounts();
  std::string error = http::ListenAndServe(common::ListenPort(common::Mport), router, threads, &shutdown,
                                           [](const std::string& address) {
                                             std::printf("%s\n", ListeningLine(address).c_str());
                                           });
  Fatal(error);
}

}  // namespace kb::app
