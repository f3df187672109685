// The start-up of the vireon command: `vireon --version` run many times,
// against /bin/true (the cost of starting any process) and against
// `vireon-full --version` (the same command with libSBML, MPI, Ceres and
// NLopt loaded), measured in the same run; then a whole `vireon run` of a
// bundled example through both programs, and a `simulate` of the same model
// as SBML, which vireon hands to vireon-full (what the handing over costs). Processor time of the
// children (user + system) and wall-clock time, per run, and the wall-clock time of the fastest run
// (the least disturbed by other work on the machine).
//
// Usage: startup_benchmark [VIREON [RUNS]]   (vireon-full is taken from beside VIREON)

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

bool Run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Cost {
  double cpu = 0.0, wall = 0.0;  // seconds per run
  double fastest = 0.0;          // wall-clock seconds of the fastest run
  bool ok = true;
};

Cost Measure(const std::vector<std::string>& command, int runs) {
  Cost cost;
  Run(command);  // the files in the page cache
  const double cpu = ChildrenCpuSeconds();
  const double wall = Seconds();
  cost.fastest = 1e9;
  for (int r = 0; r < runs && cost.ok; ++r) {
    const double start = Seconds();
    cost.ok = Run(command);
    cost.fastest = std::min(cost.fastest, Seconds() - start);
  }
  cost.cpu = (ChildrenCpuSeconds() - cpu) / runs;
  cost.wall = (Seconds() - wall) / runs;
  return cost;
}

struct Row {
  const char* name;
  std::vector<std::string> command;
  int runs;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef VIREON_PROGRAM
  const std::string program = argc > 1 ? argv[1] : VIREON_PROGRAM;
#else
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s VIREON [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
#endif
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const std::string full = (fs::path(program).parent_path() / "vireon-full").string();

  // The example runs in a scratch folder, with settings and a kinetics
  // database of its own.
  char folderTemplate[] = "/tmp/vireon-startup-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder = folderTemplate;
  fs::create_directories(folder / "config");
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  const fs::path model = folder / "michaelis_menten.vrn";
  fs::copy_file(fs::path(VIREON_SOURCE_DIR) / "examples" / "michaelis_menten.vrn", model);
  const int runRuns = std::max(1, runs / 4);
  // The same model as SBML, for a command that vireon hands over.
  const fs::path sbml = folder / "michaelis_menten.xml";
  if (!Run({full, "export", model.string(), "-o", sbml.string()})) {
    std::fprintf(stderr, "%s export failed\n", full.c_str());
    return 1;
  }

  const Row rows[] = {
      {"/bin/true", {"/bin/true"}, runs},
      {"vireon --version", {program, "--version"}, runs},
      {"vireon-full --version", {full, "--version"}, runs},
      {"vireon run (example)", {program, "run", model.string(), "--quiet"}, runRuns},
      {"vireon-full run (example)", {full, "run", model.string(), "--quiet"}, runRuns},
      {"vireon simulate (SBML)", {program, "simulate", sbml.string()}, runRuns},
      {"vireon-full simulate (SBML)", {full, "simulate", sbml.string()}, runRuns},
  };
  std::vector<Cost> costs;
  for (const Row& row : rows) {
    costs.push_back(Measure(row.command, row.runs));
    if (!costs.back().ok) std::fprintf(stderr, "%s failed\n", row.name);
  }
  std::error_code error;
  fs::remove_all(folder, error);

  std::printf("%-28s %6s %10s %10s %13s %10s\n", "command", "runs", "cpu(ms)", "wall(ms)",
              "fastest(ms)", "cpu/true");
  for (std::size_t i = 0; i < costs.size(); ++i) {
    std::printf("%-28s %6d %10.3f %10.3f %13.3f %10.2f\n", rows[i].name, rows[i].runs,
                1e3 * costs[i].cpu, 1e3 * costs[i].wall, 1e3 * costs[i].fastest,
                costs[i].cpu / costs[0].cpu);
  }
  std::printf("vireon --version over vireon-full --version: %.2f (cpu) %.2f (wall)\n",
              costs[1].cpu / costs[2].cpu, costs[1].wall / costs[2].wall);
  std::printf("vireon run over vireon-full run:             %.2f (cpu) %.2f (wall)\n",
              costs[3].cpu / costs[4].cpu, costs[3].wall / costs[4].wall);
  std::printf("vireon simulate (handed over) over vireon-full: %.2f (cpu) %.2f (wall)\n",
              costs[5].cpu / costs[6].cpu, costs[5].wall / costs[6].wall);
  bool ok = true;
  for (const Cost& cost : costs) ok = ok && cost.ok;
  return ok ? 0 : 1;
}
