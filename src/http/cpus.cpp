/*
 * Works out how many CPUs the process can really use and derives the server's thread counts from
 * that. The CPUs it may be scheduled on and the tightest quota in its cgroup tree are read
 * separately, either may be missing, and the two are combined into one whole number. That number
 * sets the default for I/O threads, while the worker default does not depend on it. Cgroup files
 * that cannot be read count as no limit, and nothing is cached between calls.
 */
#include "http/cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/limits.hpp"

namespace kb::http {
namespace {

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// Takes digits only, so a sign, a space or a point gives nothing; this is how the v1 quota "-1"
// ends up as no quota. Any number of up to 18 digits fits a long long, so the sum cannot overflow.
std::optional<long long> ParseWhole(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The process's cgroup paths from /proc/self/cgroup: the v2 one ("0::/path") and the v1 one of the
// cpu controller ("N:cpu,cpuacct:/path").
struct CgroupPaths {
  std::optional<std::string> v2;
  std::optional<std::string> v1_cpu;
};

CgroupPaths OwnCgroups() {
  CgroupPaths paths;
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // Only the first two colons split the line, so a path with colons of its own stays whole.
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      paths.v2 = path;
      continue;
    }
    std::stringstream list(controllers);
    std::string name;
    // Names are compared whole, so "cpuset" or "cpuacct" alone is not taken for "cpu".
    while (std::getline(list, name, ',')) {
      if (name == "cpu") paths.v1_cpu = path;
    }
  }
  return paths;
}

// The cgroup and each of its parents, innermost first, under `root`. Inside a container the
// process's own path may not exist under the mounted tree (its cgroup is the tree's root): the
// root itself is always among them.
std::vector<std::string> SelfAndParents(const std::string& root, std::string path) {
  // Root "/sys/fs/cgroup" with path "/a/b" gives "/sys/fs/cgroup/a/b", "/sys/fs/cgroup/a" and
  // "/sys/fs/cgroup"; path "/" gives the root alone.
  std::vector<std::string> dirs;
  while (!path.empty() && path != "/") {
    dirs.push_back(root + path);
    const auto slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  dirs.push_back(root);
  return dirs;
}

// An empty quota is a level without a limit and changes nothing; the first real quota is taken
// whatever its size.
void TakeSmaller(std::optional<double>& smallest, std::optional<double> quota) {
  if (quota && (!smallest || *quota < *smallest)) smallest = quota;
}

}  // namespace

std::optional<int> AffinityCpus() {
  // A set large enough for any host: CPU_ALLOC sizes it for the count asked.
  constexpr int kMaxCpus = 4096;
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  if (set == nullptr) return std::nullopt;
  const std::size_t size = CPU_ALLOC_SIZE(kMaxCpus);
  CPU_ZERO_S(size, set);
  std::optional<int> count;
  // Pid 0 means the calling thread. The count has to be taken before the set is freed, and a
  // failed call leaves it empty.
  if (sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
  CPU_FREE(set);
  if (count && *count <= 0) return std::nullopt;
  return count;
}

std::optional<double> ParseCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = ParseWhole(text.substr(0, space));  // "max" is no number: no quota
  const auto period = ParseWhole(text.substr(space + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> CgroupCpuQuota() {
  const CgroupPaths own = OwnCgroups();
  std::optional<double> smallest;
  if (own.v2) {
    // A parent's quota binds its children too, so 4 CPUs here and 1.5 on a parent give 1.5.
    for (const std::string& dir : SelfAndParents("/sys/fs/cgroup", *own.v2)) {
      if (auto line = ReadFirstLine(dir + "/cpu.max")) TakeSmaller(smallest, ParseCpuMax(*line));
    }
  }
  if (own.v1_cpu) {
    // The controller may be mounted under either name; reading the same files twice cannot change
    // a minimum.
    for (const std::string& root : {std::string("/sys/fs/cgroup/cpu"), std::string("/sys/fs/cgroup/cpu,cpuacct")}) {
      for (const std::string& dir : SelfAndParents(root, *own.v1_cpu)) {
        auto quota = ReadFirstLine(dir + "/cpu.cfs_quota_us");  // -1: no quota
        auto period = ReadFirstLine(dir + "/cpu.cfs_period_us");
        // Joined as "quota period", the v1 pair has the shape of a cpu.max line and goes through
        // the same parser.
        if (quota && period) TakeSmaller(smallest, ParseCpuMax(*quota + " " + *period));
      }
    }
  }
  return smallest;
}

int UsableCpus(std::optional<int> affinity, std::optional<double> quota, int host_cpus) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  int cpus = affinity.value_or(std::max(1, host_cpus));
  // Affinity 8 with quota 1.5 gives min(8, 2) = 2.
  if (quota) cpus = std::min(cpus, static_cast<int>(std::ceil(*quota)));
  return std::max(1, cpus);
}

int UsableCpus() {
  return UsableCpus(AffinityCpus(), CgroupCpuQuota(), static_cast<int>(std::thread::hardware_concurrency()));
}

std::optional<int> ParseThreadsSetting(std::string_view text) {
  const auto value = ParseWhole(text);
  // The range is checked on the long long, before the cast to int could cut a large value short.
  if (!value || *value < 1 || *value > kMaxThreadsSetting) return std::nullopt;
  return static_cast<int>(*value);
}

// With 8 usable CPUs and both settings empty this gives 4 I/O threads and 10 workers; a setting of
// "300" is over the limit and falls back the same way.
ThreadCounts ChooseThreadCounts(int usable_cpus, std::string_view io_setting, std::string_view workers_setting) {
  ThreadCounts counts;
  counts.io = ParseThreadsSetting(io_setting).value_or(IoThreads(usable_cpus));
  counts.workers = ParseThreadsSetting(workers_setting).value_or(kWorkerThreads);
  return counts;
}

}  // namespace kb::http
