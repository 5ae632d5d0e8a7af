// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How soon the program shows itself: the time from starting the process until the splash has
// been painted, and until the main window has, each as a ratio to an empty QMainWindow program
// built in the same tree and started the same way, in the same run; the same empty window with
// a menu and a line of text is timed beside it. The runs alternate, so a
// busy machine slows all three alike. On the display in DISPLAY, or offscreen without one.
// Each program tells the moment its window has been painted and flushed by a byte on its
// standard output; what it does after that (ending, giving back its memory) is not timed.
//   build/bench/start_bench [RUNS [PROGRAM]]
// PROGRAM, another build of vantoria, compares it in the same way.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One start of program, until it ends at its probe; seconds, or a negative number on failure.
double StartOnce(const char* program, const char* probe, const std::string& home,
                 const char* argument = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VANTORIA_START_PROBE=", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
        entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back(std::string("VANTORIA_START_PROBE=") + probe);
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  if (!std::getenv("DISPLAY")) env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};

  int painted[2];
  if (pipe2(painted, O_CLOEXEC) != 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  // The program's standard output is the pipe that tells the paint; its notes about the session
  // are not the benchmark's output.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_adddup2(&quiet, painted[1], 1);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  close(painted[1]);
  if (spawned != 0) {
    close(painted[0]);
    return -1;
  }
  // A start that never paints (a window manager that never maps the window) fails the run
  // instead of holding the benchmark forever. The wait itself blocks, so it costs no time.
  pollfd watch{painted[0], POLLIN, 0};
  char told = 0;
  const bool heard = poll(&watch, 1, 20000) == 1 && read(painted[0], &told, 1) == 1;
  const auto seen = std::chrono::steady_clock::now();
  close(painted[0]);
  if (!heard) kill(pid, SIGKILL);
  int status = 0;
  const pid_t ended = waitpid(pid, &status, 0);
  if (!heard || ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(seen - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vantoria-start-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  // The program keeps its settings beside itself when it can write there; a copy in the
  // scratch folder starts like a first start every time.
  const std::filesystem::path program = home / "vantoria";
  std::filesystem::copy_file(argc > 2 ? argv[2] : VANTORIA_PROGRAM, program);

  std::vector<double> empty, text, splash, window;
  // One start of each first, unmeasured: the libraries come into the page cache.
  StartOnce(VANTORIA_EMPTY_WINDOW, "window", home.string());
  StartOnce(program.c_str(), "window", home.string());
  for (int i = 0; i < runs; ++i) {
    const double e = StartOnce(VANTORIA_EMPTY_WINDOW, "window", home.string());
    const double t = StartOnce(VANTORIA_EMPTY_WINDOW, "window", home.string(), "text");
    const double s = StartOnce(program.c_str(), "splash", home.string());
    const double w = StartOnce(program.c_str(), "window", home.string());
    if (e < 0 || t < 0 || s < 0 || w < 0) {
      std::fprintf(stderr, "a start failed (empty %.3f, text %.3f, splash %.3f, window %.3f)\n", e,
                   t, s, w);
      std::filesystem::remove_all(home);
      return 1;
    }
    empty.push_back(e);
    text.push_back(t);
    splash.push_back(s);
    window.push_back(w);
  }
  std::filesystem::remove_all(home);
  const double base = Median(empty);
  std::printf("start-up on %s, median of %d runs each\n",
              std::getenv("DISPLAY") ? "the display" : "the offscreen platform", runs);
  std::printf("  empty QMainWindow    %7.1f ms   1.00\n", base * 1000);
  // For comparison, not the target's baseline: the same window with a menu and a line of text
  // pays for setting up the fonts and drawing words, as every window with words in it does.
  std::printf("  with a line of text  %7.1f ms   %.2f\n", Median(text) * 1000, Median(text) / base);
  std::printf("  splash painted       %7.1f ms   %.2f\n", Median(splash) * 1000, Median(splash) / base);
  std::printf("  main window painted  %7.1f ms   %.2f   (target 1.5)\n", Median(window) * 1000,
              Median(window) / base);
  return 0;
}
