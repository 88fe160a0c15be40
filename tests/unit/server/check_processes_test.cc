#include "server/check_processes.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace rfpp {
namespace {

using namespace std::chrono_literals;

// A check of document `uri` that runs `script` in sh (the translation's
// file is its $1).
CheckRequest check_running(const std::string& uri, std::uint64_t number, const std::string& script) {
  CheckRequest request;
  request.ticket = {uri, number, 0, {}, {}};
  request.command.arguments = {"sh", "-c", script, "sh", ""};
  request.command.file_argument = 4;
  request.translation = "int main() {}\n";
  return request;
}

// Collects until every check has ended, as the server's loop does: looked
// at, never waited for.
std::vector<CheckResult> collect_all(CheckProcesses& checks) {
  std::vector<CheckResult> results;
  for (int round = 0; round < 2000 && (checks.running() > 0 || checks.waiting() > 0); ++round) {
    for (CheckResult& result : checks.collect()) results.push_back(std::move(result));
    std::this_thread::sleep_for(10ms);
  }
  for (CheckResult& result : checks.collect()) results.push_back(std::move(result));
  return results;
}

TEST(CheckProcesses, ACheckThatClosesItsOutputAndRunsOnIsStoppedAtItsLimit) {
  // Its pipes end at once; the process runs on. The limit still applies,
  // and nothing waits for the process meanwhile.
  CheckProcesses checks(300ms, 4);
  checks.start(check_running("file:///a.rf", 1, "echo before; exec >&- 2>&-; sleep 30"));
  checks.start(check_running("file:///b.rf", 2, "echo quick"));
  const std::vector<CheckResult> results = collect_all(checks);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].ticket.uri, "file:///b.rf");
  EXPECT_EQ(results[0].output, "quick\n");
  EXPECT_FALSE(results[0].failed);
  EXPECT_EQ(results[1].ticket.uri, "file:///a.rf");
  EXPECT_EQ(results[1].output, "rfpp: the check ran too long and was stopped\nbefore\n");
  EXPECT_TRUE(results[1].failed);
}

TEST(CheckProcesses, ACheckEndsWithTheLastProcessItStarted) {
  // The command ends at once, a process it started later; the check's
  // result comes after that one's end, with what both printed. (This test
  // process takes in orphans, as the server does.)
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  CheckProcesses checks(10s, 4);
  checks.start(check_running("file:///a.rf", 1, "(sleep 0.3; echo late) & echo early"));
  const std::vector<CheckResult> results = collect_all(checks);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].output, "early\nlate\n");
}

TEST(CheckProcesses, AsManyRunAtOnceAsMayAndANewerSaveReplacesAWaitingOne) {
  CheckProcesses checks(10s, 2);
  for (const char* uri : {"file:///a.rf", "file:///b.rf", "file:///c.rf", "file:///d.rf"}) {
    checks.start(check_running(uri, 1, "sleep 0.2; echo $0"));
  }
  checks.start(check_running("file:///c.rf", 2, "echo newer"));
  EXPECT_EQ(checks.running(), 2u);
  EXPECT_EQ(checks.waiting(), 2u);
  std::size_t most_at_once = 0;
  std::vector<std::string> ended;
  for (int round = 0; round < 2000 && (checks.running() > 0 || checks.waiting() > 0); ++round) {
    most_at_once = std::max(most_at_once, checks.running());
    for (const CheckResult& result : checks.collect()) {
      ended.push_back(result.ticket.uri + " " + std::to_string(result.ticket.check));
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(most_at_once, 2u);
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "file:///c.rf 2"), 1);
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "file:///c.rf 1"), 0);
}

}  // namespace
}  // namespace rfpp
