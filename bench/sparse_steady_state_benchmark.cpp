// The steady-state task and the control analysis of large networks with
// the dense methods (differenced Jacobian, dense elimination) against the
// sparse ones (the rate laws' own derivatives, KLU along the reduced
// structure), in one run, as a ratio: on random networks of growing size
// and on the SBML models named on the command line. The same steady state
// and control coefficients must come out of both (their largest relative
// difference is printed). The eigenvalues stay dense in both forms; their
// share is shown beside. With --commands, the whole `vireon run` of each
// case (the steady-state task only) in both forms, as processes.
//
// Usage: sparse_steady_state_benchmark [--commands] [--sizes N,N,...] [MODEL.xml ...]
//        (default sizes 200,500,1000)

#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/program_startup.h"
#include "engine/control_analysis.h"
#include "engine/engine.h"
#include "engine/reduced_jacobian_klu.h"
#include "engine/stability.h"
#include "engine/steady_state.h"
#include "model/message_sink.h"
#include "model/structural_analysis.h"
#include "sbml/libsbml.h"
#include "sbml/sbml_document.h"

namespace {

namespace fs = std::filesystem;
namespace lib = vireon::sbml::lib;

// Repeats of each measurement; the fastest counts.
constexpr int kRepeats = 3;
// The synthetic networks' steady-state resolution: tight, so that both
// forms end at the same point to the last digits and their coefficients
// can be compared. The models keep their own.
constexpr double kResolution = 1e-12;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// A network of n species with one stable steady state, as imported models
// are written (kinetic laws as MathML): an inflow into a chain of
// reversible Michaelis-Menten steps, random irreversible side branches
// (mass action, Michaelis-Menten, Hill with product inhibition),
// degradation of every species, and enzymes whose free and bound forms are
// conserved.
std::string SyntheticNetwork(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0.3, 2.0);
  auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  lib::SBMLDocument document(3, 1);
  lib::Model* model = document.createModel();
  model->setId("synthetic" + std::to_string(n));
  lib::Compartment* c = model->createCompartment();
  c->setId("c");
  c->setSize(1.0);
  c->setConstant(true);
  auto species = [&](const std::string& id, double initial) {
    lib::Species* s = model->createSpecies();
    s->setId(id);
    s->setCompartment("c");
    s->setInitialConcentration(initial);
    s->setBoundaryCondition(false);
    s->setConstant(false);
    s->setHasOnlySubstanceUnits(false);
  };
  auto S = [](int i) { return "S" + std::to_string(i); };
  for (int i = 0; i < n; ++i) species(S(i), value(random));
  int count = 0;
  using Names = std::vector<std::string>;
  using Locals = std::vector<std::pair<std::string, double>>;
  auto reaction = [&](const Names& in, const Names& out, const std::string& formula,
                      const Locals& locals, bool reversible) {
    lib::Reaction* r = model->createReaction();
    r->setId("R" + std::to_string(++count));
    r->setReversible(reversible);
    r->setFast(false);
    for (const std::string& id : in) {
      lib::SpeciesReference* reference = r->createReactant();
      reference->setSpecies(id);
      reference->setStoichiometry(1.0);
      reference->setConstant(true);
    }
    for (const std::string& id : out) {
      lib::SpeciesReference* reference = r->createProduct();
      reference->setSpecies(id);
      reference->setStoichiometry(1.0);
      reference->setConstant(true);
    }
    lib::KineticLaw* law = r->createKineticLaw();
    for (const auto& [id, v] : locals) {
      lib::LocalParameter* parameter = law->createLocalParameter();
      parameter->setId(id);
      parameter->setValue(v);
    }
    std::unique_ptr<lib::ASTNode> math(lib::SBML_parseL3Formula(formula.c_str()));
    law->setMath(math.get());
  };
  reaction({}, {S(0)}, "vin*c", {{"vin", 5.0}}, false);
  for (int i = 0; i + 1 < n; ++i) {
    const std::string a = S(i), p = S(i + 1);
    reaction({a}, {p}, "(Vf*" + a + "/Ks - Vr*" + p + "/Kp)/(1 + " + a + "/Ks + " + p + "/Kp)*c",
             {{"Vf", 2.0 + value(random)}, {"Vr", value(random)}, {"Ks", value(random)},
              {"Kp", value(random)}},
             true);
  }
  for (int r = 0; r < n / 2; ++r) {
    const int a = pick(n), p = pick(n);
    if (a == p) continue;
    const std::string A = S(a), P = S(p);
    switch (pick(3)) {
      case 0:
        reaction({A}, {P}, "k*" + A + "*c", {{"k", 0.2 * value(random)}}, false);
        break;
      case 1:
        reaction({A}, {P}, "V*" + A + "/(Km + " + A + ")*c",
                 {{"V", 0.3 * value(random)}, {"Km", value(random)}}, false);
        break;
      default:
        reaction({A}, {P}, "V*" + A + "^h/(K^h + " + A + "^h)/(1 + (" + P + "/Ki)^2)*c",
                 {{"V", 0.3 * value(random)}, {"K", value(random)}, {"h", 2.0}, {"Ki", 0.8}},
                 false);
        break;
    }
  }
  for (int i = 0; i < n; ++i) {
    reaction({S(i)}, {}, "kd*" + S(i) + "*c", {{"kd", 0.1 * value(random)}}, false);
  }
  for (int e = 0; e < std::max(1, n / 50); ++e) {
    const std::string E = "E" + std::to_string(e), ES = "ES" + std::to_string(e);
    species(E, 0.5);
    species(ES, 0.1);
    const std::string A = S(pick(n)), P = S(pick(n));
    reaction({E, A}, {ES}, "(kon*" + E + "*" + A + " - koff*" + ES + ")*c",
             {{"kon", 2.0}, {"koff", 0.3}}, true);
    reaction({ES}, {E, P}, "kcat*" + ES + "*c", {{"kcat", 0.7}}, false);
  }
  return lib::writeSBMLToStdString(&document);
}

struct Case {
  std::string name;
  fs::path file;  // the SBML file
  vireon::Document document;
  bool imported = false;
  bool synthetic = false;
};

struct Measurement {
  double steadyState = 0.0;  // seconds of SteadyState, eigenvalues included
  double eigenvalues = 0.0;  // of which the eigenvalue routine
  double control = 0.0;      // seconds of the control analysis
  double coefficients = 0.0;  // of ComputeControlCoefficients alone, timed again
  vireon::SteadyStateOutcome outcome = vireon::SteadyStateOutcome::kNotFound;
  int passes = 0;
  double fEvaluations = 0.0, jEvaluations = 0.0;
  bool klu = false;
  vireon::EngineState state;
};

Measurement Measure(const Case& c, bool sparse) {
  Measurement best;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    vireon::Model model = c.document.model;
    vireon::TaskSettings settings = c.document.settings;
    settings.solver.analyticJacobian = sparse ? 1 : 0;
    settings.solver.sparseFactorisation = sparse ? 1 : 0;
    if (c.synthetic) settings.solver.steadyStateResolution = kResolution;
    settings.mcaUnscaled = 1;
    Measurement m;
    m.state.Allocate(model);
    vireon::ComputeMoietyTotals(model);
    vireon::EngineHooks hooks;
    vireon::Engine engine(model, m.state, settings, hooks);
    vireon::ReducedJacobianKlu klu;
    m.klu = klu.Choose(engine);
    double start = CpuSeconds();
    const vireon::SteadyStateResult result = vireon::SteadyState(engine);
    m.steadyState = CpuSeconds() - start;
    m.outcome = result.outcome;
    m.passes = result.summary.integrationPasses;
    m.fEvaluations = m.state.fEvaluations;
    m.jEvaluations = m.state.jEvaluations;
    if (m.outcome == vireon::SteadyStateOutcome::kFound) {
      start = CpuSeconds();
      vireon::ComputeEigenvalues(engine);
      m.eigenvalues = CpuSeconds() - start;
      vireon::CheckEquilibrium(engine);
      start = CpuSeconds();
      vireon::ControlAnalysis(engine);
      m.control = CpuSeconds() - start;
      // The unscaled elasticities are still there: the coefficients once
      // more, for the share of the solves.
      start = CpuSeconds();
      vireon::ComputeControlCoefficients(engine);
      m.coefficients = CpuSeconds() - start;
    }
    if (repeat == 0 || m.steadyState + m.control < best.steadyState + best.control) {
      best = std::move(m);
    }
  }
  return best;
}

// The largest |a - b| / max(|b|, floor) over the first count entries; an
// entry not finite in one form only gives NaN.
double LargestDifference(const double* a, const double* b, std::size_t count, double floor) {
  double largest = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    // Equal values, infinities and undefined values included, differ by 0.
    if (a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) continue;
    const double d = std::fabs(a[i] - b[i]) / std::max(std::fabs(b[i]), floor);
    if (!(d <= largest)) largest = d;
  }
  return largest;
}

double MatrixDifference(const vireon::Matrix<double>& a, const vireon::Matrix<double>& b) {
  double scale = 0.0;
  const std::size_t count = static_cast<std::size_t>(b.rows()) * b.columns();
  for (std::size_t i = 0; i < count; ++i) {
    if (std::isfinite(b.data()[i])) scale = std::max(scale, std::fabs(b.data()[i]));
  }
  // Entries far below the matrix's largest carry its rounding, not their own.
  return LargestDifference(a.data(), b.data(), count, 1e-6 * scale);
}

// Wall seconds of a command, the fastest of kRepeats; negative when it fails.
double CommandSeconds(const std::string& command) {
  double best = -1.0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 1 ||
        WEXITSTATUS(status) == 2) {
      return -1.0;
    }
    if (best < 0.0 || seconds < best) best = seconds;
  }
  return best;
}

// The imported model file (which has the sparse methods on) with the
// steady-state task alone, and for the dense form without the methods'
// lines.
bool WriteVariant(const fs::path& from, const fs::path& to, bool sparse) {
  std::ifstream in(from);
  if (!in) return false;
  std::ofstream out(to);
  std::string line;
  while (std::getline(in, line)) {
    if (!sparse &&
        (line.rfind("AnalyticJacobian=", 0) == 0 || line.rfind("SparseFactorisation=", 0) == 0)) {
      continue;
    }
    if (line.rfind("Dynamics=", 0) == 0) line = "Dynamics=0";
    if (line.rfind("SteadyState=", 0) == 0) line = "SteadyState=1";
    out << line << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool commands = false;
  std::vector<int> sizes{200, 500, 1000};
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--commands") == 0) {
      commands = true;
    } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      sizes.clear();
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) sizes.push_back(std::atoi(item.c_str()));
    } else {
      files.push_back(argv[i]);
    }
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("vireon-sparse-steady-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  vireon::RecordingSink sink;
  vireon::ProgramStartup startup;
  if (!vireon::StartProgram(startup, sink, scratch / "vireon.ini", scratch / "vireon.kdb")) {
    return 1;
  }
  std::vector<std::unique_ptr<Case>> cases;
  for (int n : sizes) {
    auto c = std::make_unique<Case>();
    c->name = "synthetic-" + std::to_string(n);
    c->synthetic = true;
    c->file = scratch / (c->name + ".xml");
    std::ofstream(c->file) << SyntheticNetwork(n, 23u + static_cast<unsigned>(n));
    cases.push_back(std::move(c));
  }
  for (const std::string& file : files) {
    auto c = std::make_unique<Case>();
    c->name = fs::path(file).stem().string();
    c->file = file;
    cases.push_back(std::move(c));
  }

  std::printf(
      "Steady state (Newton, integration passes where Newton fails, the Jacobian and eigenvalues)\n"
      "and control analysis, CPU ms, the fastest of %d; dense: differenced Jacobian and dense\n"
      "elimination; sparse: the laws' derivatives and KLU. Eigenvalues are dense in both.\n\n",
      kRepeats);
  std::printf("%-16s %5s %5s %-6s | %8s %8s %6s | %7s | %7s %7s %6s | %7s %7s %6s | %6s | %9s %9s | %7s %7s\n",
              "case", "n", "indep", "ss", "dense", "sparse", "ratio", "eigen", "dense", "sparse",
              "ratio", "dense", "sparse", "ratio", "total", "dense f/J", "sparse f/J", "dx", "dC");
  std::printf("%-16s %5s %5s %-6s | %-22s | %7s | %-22s | %-22s | %6s |\n", "", "", "", "",
              "steady state w/o eigen", "", "control coefficients", "control analysis", "ratio");
  double logSum = 0.0;
  int logCount = 0;
  for (std::unique_ptr<Case>& c : cases) {
    const vireon::SbmlImportResult imported =
        vireon::ImportSbmlDocument(c->file, c->document, startup.catalogue, startup.defaults);
    c->imported = imported.imported;
    if (!c->imported) {
      std::printf("%-16s not imported\n", c->name.c_str());
      continue;
    }
    vireon::StructuralAnalysis(c->document.model);
    const Measurement dense = Measure(*c, false);
    const Measurement sparse = Measure(*c, true);
    const vireon::Model& model = c->document.model;
    const bool found = dense.outcome == vireon::SteadyStateOutcome::kFound &&
                       sparse.outcome == vireon::SteadyStateOutcome::kFound;
    double dx = 0.0, dC = 0.0;
    if (found) {
      dx = LargestDifference(sparse.state.ssAmounts.data() + 1, dense.state.ssAmounts.data() + 1,
                             static_cast<std::size_t>(model.nVariable), 1e-12);
      dC = std::max(MatrixDifference(sparse.state.concControl, dense.state.concControl),
                    MatrixDifference(sparse.state.fluxControl, dense.state.fluxControl));
    }
    const double denseSs = dense.steadyState - dense.eigenvalues;
    const double sparseSs = sparse.steadyState - sparse.eigenvalues;
    const double denseTotal = dense.steadyState + dense.control;
    const double sparseTotal = sparse.steadyState + sparse.control;
    std::printf(
        "%-16s %5d %5d %-6s | %8.1f %8.1f %6.3f | %7.1f | %7.1f %7.1f %6.3f | %7.1f %7.1f %6.3f | "
        "%6.3f | %5.0f/%-3.0f %5.0f/%-3.0f | %7.1e %7.1e%s\n",
        c->name.c_str(), model.nVariable, model.nIndependent, found ? "found" : "no",
        1e3 * denseSs, 1e3 * sparseSs, sparseSs / denseSs, 1e3 * sparse.eigenvalues,
        1e3 * dense.coefficients, 1e3 * sparse.coefficients,
        found ? sparse.coefficients / dense.coefficients : 0.0, 1e3 * dense.control,
        1e3 * sparse.control, found ? sparse.control / dense.control : 0.0,
        sparseTotal / denseTotal, dense.fEvaluations, dense.jEvaluations, sparse.fEvaluations,
        sparse.jEvaluations, dx, dC, sparse.klu ? "" : "  (below the rule: dense)");
    if (found && sparse.klu) {
      logSum += std::log(sparseTotal / denseTotal);
      ++logCount;
    }
  }
  if (logCount > 0) {
    std::printf("\ngeometric mean of sparse / dense (steady state + control analysis): %.3f over %d\n",
                std::exp(logSum / logCount), logCount);
  }

#ifdef VIREON_PROGRAM
  if (commands) {
    std::printf("\nWhole `vireon run` (steady-state task only, its report off), wall ms, fastest of %d\n",
                kRepeats);
    std::printf("%-18s %10s %10s %7s\n", "case", "dense", "sparse", "ratio");
    for (const std::unique_ptr<Case>& c : cases) {
      if (!c->imported) continue;
      const fs::path vrn = scratch / (c->name + ".vrn");
      const std::string program = VIREON_PROGRAM;
      if (std::system(("'" + program + "' import '" + c->file.string() + "' -o '" + vrn.string() +
                       "' > /dev/null 2>&1")
                          .c_str()) != 0) {
        std::printf("%-18s import failed\n", c->name.c_str());
        continue;
      }
      double seconds[2] = {0.0, 0.0};
      for (int sparse = 0; sparse <= 1; ++sparse) {
        const fs::path variant = scratch / (c->name + (sparse ? "-sparse.vrn" : "-dense.vrn"));
        seconds[sparse] = WriteVariant(vrn, variant, sparse == 1)
                              ? CommandSeconds("'" + program + "' run '" + variant.string() +
                                               "' --quiet > /dev/null 2>&1")
                              : -1.0;
      }
      std::printf("%-18s %10.1f %10.1f %7.3f\n", c->name.c_str(), 1e3 * seconds[0],
                  1e3 * seconds[1], seconds[1] / seconds[0]);
    }
  }
#else
  if (commands) std::printf("\n--commands: built without the vireon program\n");
#endif
  fs::remove_all(scratch);
  return 0;
}
