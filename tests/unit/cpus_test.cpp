// The CPUs the process may use and the thread counts chosen from them.
#include <sched.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "http/cpus.hpp"
#include "http/limits.hpp"

namespace kb::http {
namespace {

TEST(Cpus, CgroupCpuMaxTexts) {
  struct Case {
    std::string text;
    std::optional<double> cpus;
  } cases[] = {
      {"max 100000", std::nullopt},   // no quota
      {"max 100000\n", std::nullopt},
      {"200000 100000", 2.0},
      {"150000 100000\n", 1.5},
      {"50000 100000", 0.5},
      {"-1 100000", std::nullopt},    // cgroup v1's "no quota", read as "quota period"
      {"100000 0", std::nullopt},
      {"100000", std::nullopt},
      {"", std::nullopt},
      {"abc 100000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCpuMax(c.text), c.cpus);
  }
}

TEST(Cpus, UsableIsTheSmallerOfAffinityAndQuotaRoundedUp) {
  struct Case {
    std::optional<int> affinity;
    std::optional<double> quota;
    int host;
    int usable;
  } cases[] = {
      {12, std::nullopt, 16, 12},   // taskset to 12 of 16 cores
      {16, 2.0, 16, 2},             // a container's quota of two CPUs
      {16, 1.5, 16, 2},             // 1.5 CPUs keep two threads busy
      {16, 0.2, 16, 1},             // at least one
      {4, 8.0, 16, 4},              // a quota above the affinity
      {std::nullopt, std::nullopt, 16, 16},
      {std::nullopt, 3.0, 16, 3},
      {std::nullopt, std::nullopt, 0, 1},  // the host's count unknown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.affinity.value_or(-1) << " / " << c.quota.value_or(-1) << " / " << c.host);
    EXPECT_EQ(UsableCpus(c.affinity, c.quota, c.host), c.usable);
  }
}

TEST(Cpus, ThreadCountsFollowTheCpusUnlessSet) {
  EXPECT_EQ(ChooseThreadCounts(12, "", "").io, 6);
  EXPECT_EQ(ChooseThreadCounts(3, "", "").io, 2);
  EXPECT_EQ(ChooseThreadCounts(1, "", "").io, 2);
  EXPECT_EQ(ChooseThreadCounts(12, "", "").workers, kWorkerThreads);
  EXPECT_EQ(ChooseThreadCounts(12, "3", "20").io, 3);
  EXPECT_EQ(ChooseThreadCounts(12, "3", "20").workers, 20);
  // A setting that is no count leaves the chosen one.
  for (const char* bad : {"0", "-2", "abc", "3.5", " 4", "257", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseThreadsSetting(bad), std::nullopt);
    EXPECT_EQ(ChooseThreadCounts(12, bad, bad).io, 6);
    EXPECT_EQ(ChooseThreadCounts(12, bad, bad).workers, kWorkerThreads);
  }
  EXPECT_EQ(ParseThreadsSetting("256"), 256);
}

// The affinity read is this thread's own: narrowed to one CPU, it counts one, whatever the host has.
TEST(Cpus, AffinityCountsTheCpusThisThreadMayUse) {
  std::optional<int> narrowed;
  std::thread probe([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) narrowed = AffinityCpus();
  });
  probe.join();
  ASSERT_TRUE(narrowed.has_value());
  EXPECT_EQ(*narrowed, 1);
  const auto all = AffinityCpus();
  ASSERT_TRUE(all.has_value());
  EXPECT_LE(*all, static_cast<int>(std::thread::hardware_concurrency()));
  EXPECT_LE(UsableCpus(), *all);
}

}  // namespace
}  // namespace kb::http
