// Times the rules' compiled programs against their trees, in one run:
//   - right-hand sides per second with the rules evaluated node by node
//     through their trees and by their programs (the derivatives must
//     agree bit for bit);
//   - the whole time course in process both ways, with the integrator's
//     counts (which must agree);
//   - the whole command a user runs, `vireon simulate MODEL -o OUT.csv`
//     (wall clock, best of three), by this program and, when a peer
//     program is given (a build without the programs), by it on the same
//     file, with whether the two data files are the same bytes.
// Models: rule-heavy Henri-Michaelis-Menten chains (bench/chain_model.h)
// whose steps' limiting rates follow chains of assignment rules that read
// the time, the metabolites and each other, with rate rules and a rule
// that reads an amount's rate, then any SBML files named on the command
// line.
//
// Usage: rule_tape_benchmark [--program PATH] [--peer PATH] [model.xml ...]

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_model.h"
#include "document/document.h"
#include "document/model_file.h"
#include "engine/engine.h"
#include "engine/time_course.h"
#include "kinetics/built_in_rate_laws.h"
#include "kinetics/kinetic_catalogue.h"
#include "rules/rule_system.h"
#include "sbml/sbml_import.h"

extern char** environ;

namespace {

constexpr int kRepeats = 3;

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Seconds per call of `work`, repeated for at least a fifth of a second.
template <class Work>
double TimePerCall(Work work) {
  for (int repeats = 1;; repeats *= 4) {
    const double start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < repeats; ++i) work();
    const double elapsed = Seconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    if (elapsed > 0.2 || repeats > (1 << 24)) return elapsed / repeats;
  }
}

// The chain of n steps with, for every `every`-th step k, a quantity
//   g_k = g_(k-every) / 2 + S_k / (0.5 + S_k) + sin(time) / 10
// and the step's V = 1 + g_k / 100; every tenth such quantity also has
// h_k' = (S_k - h_k) / 10, and r = rateOf(S1) * (1 + g_1) reads the
// rate of the first amount.
void AddRuleHeavyRules(vireon::Model& model, int every) {
  std::string previous = "0";
  int count = 0;
  for (int k = every - 1; k < model.nSteps(); k += every, ++count) {
    const vireon::Step& step = model.steps[static_cast<std::size_t>(k)];
    const std::string& s = model.metabolites[static_cast<std::size_t>(step.substrates.front())].name;
    const std::string g = "g" + std::to_string(k);
    model.globalQuantities.push_back({g, 0.0});
    model.rules.push_back({vireon::RuleKind::kAssignment,
                           {vireon::RuleTargetKind::kGlobalQuantity, g, ""},
                           previous + "/2+" + s + "/(0.5+" + s + ")+sin(time)/10"});
    model.rules.push_back({vireon::RuleKind::kAssignment,
                           {vireon::RuleTargetKind::kKineticConstant, step.name, "V"},
                           "1+" + g + "/100"});
    if (count % 10 == 0) {
      const std::string h = "h" + std::to_string(k);
      model.globalQuantities.push_back({h, 0.0});
      model.rules.push_back({vireon::RuleKind::kRate,
                             {vireon::RuleTargetKind::kGlobalQuantity, h, ""},
                             "(" + s + "-" + h + ")/10"});
    }
    previous = g;
  }
  model.globalQuantities.push_back({"r", 0.0});
  model.rules.push_back({vireon::RuleKind::kAssignment,
                         {vireon::RuleTargetKind::kGlobalQuantity, "r", ""},
                         "rateOf(S1)*(1+g" + std::to_string(every - 1) + ")"});
}

struct Run {
  double seconds = 1e300;
  long long steps = 0, fEvaluations = 0, jEvaluations = 0;
  std::vector<double> final;
  bool completed = false;
};

Run TimeCourseOf(const vireon::Model& original, const vireon::TaskSettings& settings, bool tape) {
  Run run;
  for (int r = 0; r < kRepeats; ++r) {
    vireon::Model model = original;
    vireon::EngineState state;
    state.Allocate(model);
    vireon::ComputeMoietyTotals(model);
    vireon::EngineHooks hooks;
    const double start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    vireon::Engine engine(model, state, settings, hooks);
    if (engine.rules) engine.rules->SetUseTape(tape);
    vireon::SetUpTimeCourse(engine);
    const vireon::TimeCourseResult result = vireon::TimeCourse(engine, /*write=*/false);
    run.seconds = std::min(run.seconds, Seconds(CLOCK_PROCESS_CPUTIME_ID) - start);
    run.completed = result.outcome == vireon::TimeCourseOutcome::kCompleted;
    run.steps = result.summary.steps;
    run.fEvaluations = result.summary.fEvaluations;
    run.jEvaluations = result.summary.jEvaluations;
    run.final = state.amounts;
  }
  return run;
}

// Wall-clock seconds of `program simulate model -o output`, best of three;
// negative when the command fails.
double TimeCommand(const std::string& program, const std::string& model, const std::string& output) {
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    std::vector<std::string> words{program, "simulate", model, "-o", output};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const double start = Seconds(CLOCK_MONOTONIC);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    best = std::min(best, Seconds(CLOCK_MONOTONIC) - start);
  }
  return best;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Measure(const std::string& name, vireon::Model& model, const vireon::TaskSettings& settings,
             const std::string& file, const std::string& program, const std::string& peer,
             const std::filesystem::path& folder) {
  // The right-hand side at the initial state.
  vireon::Model working = model;
  vireon::EngineState state;
  state.Allocate(working);
  vireon::ComputeMoietyTotals(working);
  vireon::EngineHooks hooks;
  vireon::Engine engine(working, state, settings, hooks);
  vireon::ModelEquations& equations = engine.equations;
  if (!engine.rules || !equations.hasRules()) {
    std::printf("%-22s has no rules that run with the equations\n", name.c_str());
    return;
  }
  const int n = equations.nEquations();
  std::vector<double> y(static_cast<std::size_t>(n) + 1, 0.0), f(y.size()), g(y.size());
  equations.PackState(state.amounts.data(), y.data());
  equations.SetTime(0.5);
  engine.rules->SetUseTape(false);
  const double tree = TimePerCall([&] { equations.Derivs(y.data(), f.data()); });
  engine.rules->SetUseTape(true);
  const double taped = TimePerCall([&] { equations.Derivs(y.data(), g.data()); });
  bool same = true;
  for (int p = 1; p <= n; ++p) {
    same = same && std::bit_cast<std::uint64_t>(f[p]) == std::bit_cast<std::uint64_t>(g[p]);
  }

  const Run before = TimeCourseOf(model, settings, /*tape=*/false);
  const Run now = TimeCourseOf(model, settings, /*tape=*/true);
  const bool sameRun = before.final == now.final && before.steps == now.steps &&
                       before.fEvaluations == now.fEvaluations &&
                       before.jEvaluations == now.jEvaluations;

  std::string command = "-";
  if (!file.empty()) {
    const double mine = TimeCommand(program, file, (folder / "now.csv").string());
    if (mine < 0) {
      command = program + " simulate failed";
    } else if (!peer.empty()) {
      const double theirs = TimeCommand(peer, file, (folder / "peer.csv").string());
      char text[160];
      if (theirs < 0) {
        std::snprintf(text, sizeof text, "%.1f ms (peer failed)", 1e3 * mine);
      } else {
        std::snprintf(text, sizeof text, "peer %.1f ms, now %.1f ms, %.2fx, files %s",
                      1e3 * theirs, 1e3 * mine, theirs / mine,
                      FileText(folder / "now.csv") == FileText(folder / "peer.csv") ? "same"
                                                                                    : "DIFFER");
      }
      command = text;
    } else {
      command = std::to_string(1e3 * mine) + " ms";
    }
  }
  std::printf("%-22s %5d %5zu | %9.2f %9.2f %6.2fx %4s | %9.1f %9.1f %6.2fx %lld/%lld/%lld %4s%s | %s\n",
              name.c_str(), n, model.rules.size(), 1e6 * tree, 1e6 * taped, tree / taped,
              same ? "=" : "DIFF", 1e3 * before.seconds, 1e3 * now.seconds,
              before.seconds / now.seconds, now.steps, now.fEvaluations, now.jEvaluations,
              sameRun ? "=" : "DIFF", before.completed && now.completed ? "" : " (incomplete)",
              command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string program = "build/vireon", peer;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      program = argv[++i];
    } else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) {
      peer = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("vireon-rule-tape-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  vireon::KineticCatalogue catalogue;
  vireon::BuildBuiltInKineticTypes(catalogue);

  std::printf("%-22s %5s %5s | %9s %9s %7s %4s | %9s %9s %7s %-15s | %s\n", "model", "n", "rules",
              "tree us", "tape us", "ratio", "bits", "tree ms", "tape ms", "ratio",
              "nst/nfe/nje", "whole command");
  for (auto [steps, every] : {std::pair{100, 1}, std::pair{1000, 2}, std::pair{1000, 1}}) {
    vireon::Document document;
    vireon::bench::BuildChainDocument(document, steps, catalogue);
    AddRuleHeavyRules(document.model, every);
    const std::string path =
        (folder / ("chain-" + std::to_string(steps) + "-" + std::to_string(every) + ".vrn")).string();
    std::ofstream(path, std::ios::binary) << vireon::ModelFileText(document, catalogue);
    Measure("chain-" + std::to_string(steps) + " rules/" + std::to_string(every), document.model,
            document.settings, path, program, peer, folder);
  }
  for (const std::string& file : files) {
    vireon::Model model;
    if (!vireon::ImportSbmlFile(file, catalogue, model).imported) {
      std::printf("%s: not imported\n", file.c_str());
      continue;
    }
    vireon::TaskSettings settings;
    settings.endTime = 100.0;
    settings.points = 100;
    settings.solver.relativeTolerance = 1e-6;
    settings.solver.absoluteTolerance = 1e-12;
    settings.steadyState = 0;
    std::string name = file.substr(file.find_last_of('/') + 1);
    Measure(name.substr(0, name.find('.')), model, settings, file, program, peer, folder);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
