#pragma once
// How many CPUs the process may use, and the thread counts of the HTTP engine chosen from it.
//
// The host's core count is not what the process gets: `taskset` or a container's cpuset narrows the
// CPUs it may run on (its affinity), and a container's CPU quota (cgroup `cpu.max`, or
// `cpu.cfs_quota_us` / `cpu.cfs_period_us` on cgroup v1) caps the CPU time it gets on them. The
// usable count is the smaller of the two, the quota rounded up (1.5 CPUs of quota keep two threads
// busy), and at least one.
#include <optional>
#include <string_view>

namespace kb::http {

// The CPUs of the process's affinity, or nothing when it cannot be read.
std::optional<int> AffinityCpus();

// The CPU quota of the process's cgroup and its parents (the smallest), in CPUs, or nothing when
// none is set or none can be read.
std::optional<double> CgroupCpuQuota();

// The quota of one cgroup v2 `cpu.max` text ("max 100000", "150000 100000"), in CPUs, or nothing
// for "max" or a text that is no quota.
std::optional<double> ParseCpuMax(std::string_view text);

// min(affinity, quota rounded up), at least 1; the host's count when the affinity is unknown.
int UsableCpus(std::optional<int> affinity, std::optional<double> quota, int host_cpus);

// The same, read from this process.
int UsableCpus();

// The engine's thread counts: I/O threads (one per two usable CPUs, at least two) and the fast
// pool's workers (kWorkerThreads), each replaced by its setting (IO_THREADS, WORKER_THREADS) when
// that is a whole number from 1 to kMaxThreadsSetting.
struct ThreadCounts {
  int io = 2;
  int workers = 8;
};
inline constexpr int kMaxThreadsSetting = 256;
// The count a setting asks for: nothing for the empty text, and also for any text that is not a
// whole number from 1 to kMaxThreadsSetting (start-up warns about those).
std::optional<int> ParseThreadsSetting(std::string_view text);
ThreadCounts ChooseThreadCounts(int usable_cpus, std::string_view io_setting, std::string_view workers_setting);

}  // namespace kb::http
