// What a host sees on standard error: nothing for a refused request, one report line for an
// internal failure (naming the source file as it stands in the source tree), and the stack after
// it only when VELMO_BACKTRACE=1. ProbeRun in a child process, since the setting is read once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "portable_regex.h"

namespace {

using testing::MatchesRegex;

struct ProbeRun {
  int status;
  std::vector<std::string> stderr_lines;
};

#if defined(_WIN32)
// The child inherits the environment, so the setting is made here; the command interpreter
// takes a path with backslashes only.
FILE* start_probe(const std::string& environment, const std::string& how) {
  const std::size_t eq = environment.find('=');
  _putenv_s("VELMO_BACKTRACE", eq == std::string::npos ? "" : environment.c_str() + eq + 1);
  std::string probe = FAILURE_PROBE_PATH;
  std::replace(probe.begin(), probe.end(), '/', '\\');
  return _popen((probe + " " + how + " 2>&1 >NUL").c_str(), "r");
}
int finish_probe(FILE* pipe) { return _pclose(pipe); }
#else
FILE* start_probe(const std::string& environment, const std::string& how) {
  const std::string command =
      "env -u VELMO_BACKTRACE " + environment + " " FAILURE_PROBE_PATH " " + how + " 2>&1 >/dev/null";
  return popen(command.c_str(), "r");
}
int finish_probe(FILE* pipe) { return pclose(pipe); }
#endif

ProbeRun run_probe(const std::string& environment, const std::string& how) {
  FILE* pipe = start_probe(environment, how);
  ProbeRun run{-1, {}};
  if (pipe == nullptr) return run;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      run.stderr_lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) run.stderr_lines.push_back(line + "(no newline)");
  run.status = finish_probe(pipe);
  return run;
}

TEST(FailureReport, RefusedRequestWritesNothing) {
  for (const char* environment : {"", "VELMO_BACKTRACE=1"}) {
    const ProbeRun run = run_probe(environment, "malformed");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.stderr_lines, testing::IsEmpty()) << environment;
  }
}

TEST(FailureReport, InternalFailureWritesOneLineNamingTheSourceFile) {
  const ProbeRun run = run_probe("", "internal");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.stderr_lines.size(), 1u);
  EXPECT_THAT(run.stderr_lines[0],
              MatchesRegex("velmo_core: internal failure on thread " VELMO_RE_DIGITS " at "
                           "tests/platform/failure_probe\\.cpp:" VELMO_RE_DIGITS ": probe invariant"));
}

TEST(FailureReport, BacktraceSettingAddsTheStack) {
  const ProbeRun plain = run_probe("", "internal");
  const ProbeRun traced = run_probe("VELMO_BACKTRACE=1", "internal");
  EXPECT_EQ(traced.status, 0);
  ASSERT_GT(traced.stderr_lines.size(), 2u);
  ASSERT_EQ(plain.stderr_lines.size(), 1u);
  // The same report line, the thread id aside, then one line per frame.
  const auto without_thread = [](std::string s) { return s.substr(s.find(" at ")); };
  EXPECT_EQ(without_thread(traced.stderr_lines[0]), without_thread(plain.stderr_lines[0]));
  EXPECT_THAT(traced.stderr_lines[1], MatchesRegex(".*\\[0x" VELMO_RE_HEX "\\]"));
}

}  // namespace
