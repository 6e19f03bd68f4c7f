// Process-wide configuration, loaded once at start-up from a .env file and
// the process environment. Written only by InitFunction()/LoadSettings() and
// read-only afterwards, so other threads may read the values without locking
// once the server has started.
#pragma once

#include <cstdint>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kb::common {

// Each variable holds the environment variable named in its comment, or the
// empty text when that variable is not set. No defaults are applied here.
inline std::string Routermode;              // ROUTER_MODE
inline bool Dbdebugbool = false;            // DB_DEBUG_MODE
inline std::string Dbdriver;                // MAIN_DB_DRIVER
inline std::string Username;                // MAIN_DB_USER
inline std::string Password;                // MAIN_DB_PASSWORD
inline std::string Host;                    // MAIN_DB_HOST
inline std::string Db_port;                 // MAIN_DB_PORT
inline std::string Database;                // MAIN_DB_NAME
inline std::string Db_port_connect;         // MAIN_DB_IS_PORT
inline std::string Unixsocket;              // MAIN_INSTANCE_UNIX_SOCKET
inline std::string Mport;                   // MAIN_PORT
inline std::string Path_public;             // MAIN_PATH_PUBLIC
inline std::string Mainclientorigin;        // MAIN_CLIENT_ORIGIN
inline std::string WebHost;                 // MAIN_WEB_HOST
inline std::string Jwtsecret;               // JWT_SECRET
inline std::string Jwttimetolive;           // JWT_TIME_TO_LIVE
inline std::string Serverphpforgotpassurl;  // MAIL_URL
inline std::string Apikeymail;              // MAIL_API_KEY
inline std::string WhereFileStored;         // GCS_WHERE_FILE_STORED
inline std::string Namebucket;              // NAME_BUCKET
inline std::string PathSC;                  // GCS_SERVICE_ACCOUNT_FILE_PATH
inline std::string DomainUrlGCS;            // GCS_DOMAIN_URL
inline std::string DomainUrlS3;             // S3_DOMAIN_URL
inline std::string DOAccessKey;             // DO_ACCESS_KEY
inline std::string DOSecretKey;             // DO_SECRET_KEY
inline std::string DORegion;                // DO_REGION
inline std::string DOEndpoint;              // DO_ENDPOINT
inline std::string Seedpasswordhash;        // SEED_PASSWORD_HASH
inline std::string GoogleClientIds;         // GOOGLE_CLIENT_IDS: accepted audiences, comma-separated
// Addresses of Google's services; empty means Google's own (the defaults below). Tests point them at
// local stand-ins.
inline std::string GoogleCertsUrl;          // GOOGLE_CERTS_URL: the identity-token key set
inline std::string GcsTokenUrl;             // GCS_TOKEN_URL: the OAuth 2.0 token endpoint
inline std::string GcsUploadUrl;            // GCS_UPLOAD_URL: the Cloud Storage media upload base
inline std::string ShutdownGrace;           // SHUTDOWN_GRACE_SECONDS: see ShutdownGraceSeconds()
// The HTTP engine's thread counts; empty means chosen from the usable CPUs (http/cpus.hpp).
inline std::string IoThreads;               // IO_THREADS: threads that read and parse requests
inline std::string WorkerThreads;           // WORKER_THREADS: threads that run the handlers
// Total time limits of the calls to outside services, in whole seconds: see TimeLimit.
inline std::string MailTimeout;             // MAIL_TIMEOUT_SECONDS: the password-reset mail
inline std::string S3Timeout;               // S3_TIMEOUT_SECONDS: one upload to the S3 store
inline std::string GcsUploadTimeout;        // GCS_UPLOAD_TIMEOUT_SECONDS: one upload to Cloud Storage
inline std::string GcsTokenTimeout;         // GCS_TOKEN_TIMEOUT_SECONDS: Cloud Storage's access token
inline std::string GoogleCertsTimeout;      // GOOGLE_CERTS_TIMEOUT_SECONDS: the identity-token key set
// A folder where the server writes down the refusals its routes answer (middlewares::RefusalLog);
// the test run checks them against the API reference. Empty: none are written.
inline std::string RefusalLogDir;           // REFUSAL_LOG_DIR

inline constexpr const char* kDefaultGoogleCertsUrl = "https://www.googleapis.com/oauth2/v3/certs";
inline constexpr const char* kDefaultGcsTokenUrl = "https://oauth2.googleapis.com/token";
inline constexpr const char* kDefaultGcsUploadUrl = "https://storage.googleapis.com/upload/storage/v1";

// The setting, or its default when it is empty.
inline std::string OrDefault(const std::string& setting, const char* fallback) {
  return setting.empty() ? std::string(fallback) : setting;
}

// Longest accepted .env line, in bytes before the '\n' (a '\r' counts).
inline constexpr std::size_t kMaxEnvLineBytes = 65535;

// Loads "./.env" and reports problems on standard output.
void InitFunction();

// Reads NAME=VALUE lines from env_path into the process environment (values
// taken verbatim, split at the first '='), then fills every setting from the
// environment. When the file cannot be opened or read, or has a line longer
// than kMaxEnvLineBytes, one error line is written to `out` and every setting
// is left empty (Dbdebugbool false); lines read before the failure stay in the
// process environment.
void LoadSettings(const std::string& env_path, std::ostream& out);

// The port to listen on: "2222" when mport is empty, "0", only white space, or
// "null" in any letter case; otherwise mport unchanged (not trimmed).
std::string ListenPort(std::string_view mport);

// A plain decimal number 0..65535 (digits only: no sign, no blanks).
std::optional<std::uint16_t> ParsePortNumber(std::string_view text);

// How long a stop waits for the requests in flight, in whole seconds: the default when text is empty,
// a plain decimal number up to the maximum, or nothing for any other text.
inline constexpr int kDefaultShutdownGraceSeconds = 10;
inline constexpr int kMaxShutdownGraceSeconds = 3600;
std::optional<int> ShutdownGraceSeconds(std::string_view text);

// The seconds of a time-limit setting: the default when text is empty, a plain decimal number from
// 1 up to the maximum, or nothing for any other text (0 too: libcurl would wait for ever).
inline constexpr int kMaxTimeLimitSeconds = 3600;
std::optional<int> TimeLimitSeconds(std::string_view text, int default_seconds);

// The total time limit of one kind of call to an outside service. A peer that accepts and never
// answers holds the call, and its worker, that long. Read at each call, so that a test may set
// the setting in-process.
struct TimeLimit {
  const char* env_name;
  const std::string* setting;
  int default_seconds;
  // The setting's limit, or the default's when the setting is no valid one (start-up warns).
  long Milliseconds() const;
};
inline constexpr TimeLimit kMailTimeLimit{"MAIL_TIMEOUT_SECONDS", &MailTimeout, 15};
// Ten MiB at most: a minute to S3, two minutes to Cloud Storage (a slow line).
inline constexpr TimeLimit kS3TimeLimit{"S3_TIMEOUT_SECONDS", &S3Timeout, 60};
inline constexpr TimeLimit kGcsUploadTimeLimit{"GCS_UPLOAD_TIMEOUT_SECONDS", &GcsUploadTimeout, 120};
inline constexpr TimeLimit kGcsTokenTimeLimit{"GCS_TOKEN_TIMEOUT_SECONDS", &GcsTokenTimeout, 15};
// Short: a Google sign-in waits on it.
inline constexpr TimeLimit kGoogleCertsTimeLimit{"GOOGLE_CERTS_TIMEOUT_SECONDS", &GoogleCertsTimeout, 5};
inline constexpr const TimeLimit* kTimeLimits[] = {&kMailTimeLimit, &kS3TimeLimit, &kGcsUploadTimeLimit,
                                                   &kGcsTokenTimeLimit, &kGoogleCertsTimeLimit};

}  // namespace kb::common
