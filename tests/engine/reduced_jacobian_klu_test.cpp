#include "engine/reduced_jacobian_klu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/control_analysis.h"
#include "engine/lsoda.h"
#include "engine/steady_state.h"
#include "kinetics/built_in_rate_laws.h"
#include "kinetics/kinetic_catalogue.h"
#include "model/structural_analysis.h"
#include "sbml/sbml_builder.h"
#include "sbml/sbml_import.h"
#include "support/engine_fixture.h"
#include "support/expect_close.h"

namespace vireon {
namespace {

using test::EngineRig;
using test::SbmlBuilder;

// KLU and the dense elimination round differently; their steady states and
// coefficients agree to about this much.
constexpr double kSparseDenseRel = 1e-10;
constexpr double kSparseDenseAbs = 1e-13;
// The summation theorems hold to the steady state's residual and the
// finite differences' error in the elasticities.
constexpr double kTheoremTolerance = 1e-6;
// Tighter than the default, so that Newton's last steps leave both forms at
// the same point to the last digits.
constexpr double kResolution = 1e-13;

// A large sparse network with one stable steady state: an inflow into a
// chain of reversible Michaelis-Menten steps, random irreversible side
// branches (mass action, Michaelis-Menten, Hill with inhibition),
// degradation of every species, and enzymes whose free and bound forms are
// conserved (so some amounts are dependent). With `sinks`, each
// degradation makes a product that nothing reads and that accumulates: the
// Jacobian then has zero columns.
std::string LargeNetwork(unsigned seed, int species, bool sinks = false) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0.3, 2.0);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  SbmlBuilder b;
  b.Compartment("c1", 1.0).Compartment("c2", 2.5);
  std::vector<std::string> names, compartments;
  for (int i = 0; i < species; ++i) {
    names.push_back("S" + std::to_string(i));
    compartments.push_back(i % 4 == 3 ? "c2" : "c1");
    b.Species(names.back(), compartments.back(), value(random));
  }
  b.Reaction("inflow", {}, {{names[0], 1}}, "vin*c1", {{"vin", 5.0}});
  for (int i = 0; i + 1 < species; ++i) {
    const std::string& a = names[i];
    const std::string& p = names[i + 1];
    b.Reaction("chain" + std::to_string(i), {{a, 1}}, {{p, 1}},
               "(Vf*" + a + "/Ks - Vr*" + p + "/Kp)/(1 + " + a + "/Ks + " + p + "/Kp)*" +
                   compartments[i],
               {{"Vf", 2.0 + value(random)}, {"Vr", value(random)}, {"Ks", value(random)},
                {"Kp", value(random)}},
               true);
  }
  for (int r = 0; r < species / 2; ++r) {
    const int a = pick(species), p = pick(species);
    if (a == p) continue;
    const std::string& A = names[a];
    const std::string& P = names[p];
    const std::string& c = compartments[a];
    const std::string id = "side" + std::to_string(r);
    switch (pick(3)) {
      case 0:
        b.Reaction(id, {{A, 1}}, {{P, 1}}, "k*" + A + "*" + c, {{"k", 0.2 * value(random)}});
        break;
      case 1:
        b.Reaction(id, {{A, 1}}, {{P, 1}}, "V*" + A + "/(Km + " + A + ")*" + c,
                   {{"V", 0.3 * value(random)}, {"Km", value(random)}});
        break;
      default:
        b.Reaction(id, {{A, 1}}, {{P, 1}},
                   "V*" + A + "^h/(K^h + " + A + "^h)/(1 + (" + P + "/Ki)^2)*" + c,
                   {{"V", 0.3 * value(random)}, {"K", value(random)}, {"h", 2.0}, {"Ki", 0.8}});
        break;
    }
  }
  for (int i = 0; i < species; ++i) {
    const std::string& a = names[i];
    std::vector<std::pair<std::string, double>> products;
    if (sinks) {
      const std::string sink = "P" + std::to_string(i);
      b.Species(sink, compartments[i], 0.0);
      products.push_back({sink, 1});
    }
    b.Reaction("decay" + std::to_string(i), {{a, 1}}, products, "kd*" + a + "*" + compartments[i],
               {{"kd", 0.1 * value(random)}});
  }
  for (int e = 0; e < 4; ++e) {
    const std::string enzyme = "E" + std::to_string(e);
    const std::string complex = "ES" + std::to_string(e);
    b.Species(enzyme, "c1", 0.5).Species(complex, "c1", 0.1);
    int a = pick(species);
    while (compartments[a] != "c1") a = pick(species);
    const int p = pick(species);
    const std::string& A = names[a];
    b.Reaction("bind" + std::to_string(e), {{enzyme, 1}, {A, 1}}, {{complex, 1}},
               "(kon*" + enzyme + "*" + A + " - koff*" + complex + ")*c1",
               {{"kon", 2.0}, {"koff", 0.3}}, true);
    b.Reaction("release" + std::to_string(e), {{complex, 1}}, {{enzyme, 1}, {names[p], 1}},
               "kcat*" + complex + "*c1", {{"kcat", 0.7}});
  }
  return b.Text();
}

struct ImportedNetwork {
  KineticCatalogue catalogue;
  Model model;
  explicit ImportedNetwork(const std::string& text) {
    BuildBuiltInKineticTypes(catalogue);
    const SbmlImportResult result = ImportSbmlText(text, catalogue, model);
    EXPECT_TRUE(result.imported);
  }
};

TaskSettings Methods(int analytic, int sparse, bool scaled = true) {
  TaskSettings settings;
  settings.solver.analyticJacobian = analytic;
  settings.solver.sparseFactorisation = sparse;
  settings.solver.steadyStateResolution = kResolution;
  settings.mcaUnscaled = scaled ? 0 : 1;
  return settings;
}

void Solve(EngineRig& rig) {
  ComputeMoietyTotals(rig.model);
  SteadyState(*rig.engine);
  ASSERT_EQ(rig.state.ssFailure, SteadyStateOutcome::kFound);
  CheckEquilibrium(*rig.engine);
  ControlAnalysis(*rig.engine);
}

void ExpectClose(const Matrix<double>& actual, const Matrix<double>& expected, int rows,
                 int columns, const char* what) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      EXPECT_CLOSE(actual[i][j], expected[i][j], kSparseDenseAbs, kSparseDenseRel)
          << what << "(" << i << ", " << j << ")";
    }
  }
}

void ExpectSameAnalysis(const EngineRig& sparse, const EngineRig& dense) {
  const Model& model = dense.model;
  const int nVariable = model.nVariable;
  const int nSteps = model.nSteps();
  for (int p = 1; p <= nVariable; ++p) {
    EXPECT_CLOSE(sparse.state.ssAmounts[p], dense.state.ssAmounts[p], kSparseDenseAbs,
                 kSparseDenseRel)
        << p;
  }
  for (int s = 0; s < nSteps; ++s) {
    EXPECT_CLOSE(sparse.model.steps[s].flux, model.steps[s].flux, kSparseDenseAbs,
                 kSparseDenseRel)
        << model.steps[s].name;
  }
  ExpectClose(sparse.state.concControl, dense.state.concControl, nVariable, nSteps, "C^S");
  ExpectClose(sparse.state.fluxControl, dense.state.fluxControl, nSteps, nSteps, "C^J");
}

class LargeNetworkTest : public ::testing::Test {
 protected:
  LargeNetworkTest() : network_(LargeNetwork(11, 170)) {}
  ImportedNetwork network_;
};

TEST_F(LargeNetworkTest, TheRuleChoosesKluOnlyWhenTheMethodsAskForIt) {
  ASSERT_GE(network_.model.nIndependent, 150);
  for (int sparse : {0, 1}) {
    EngineRig rig(network_.model, Methods(1, sparse));
    ReducedJacobianKlu klu;
    EXPECT_EQ(klu.Choose(*rig.engine), sparse == 1);
    // The engine's sparsity switch turns it off too.
    rig.engine->SetUseSparsity(false);
    EXPECT_FALSE(klu.Choose(*rig.engine));
  }
}

TEST_F(LargeNetworkTest, TheAnalyticReducedJacobianIsTheDifferencedOne) {
  EngineRig rig(network_.model, Methods(1, 1));
  ComputeMoietyTotals(rig.model);
  Engine& engine = *rig.engine;
  const int n = rig.model.nIndependent;
  engine.equations.SetInitialAmounts(rig.state.ssAmounts.data());
  engine.equations.ComputeJacobian(rig.state.ssAmounts.data(), rig.state.jacobian);
  const SparsityPattern& pattern = engine.equations.reducedStructure().pattern();
  std::vector<int> columnStart{0}, rows;
  for (int j = 1; j <= n; ++j) {
    for (const int* i = pattern.RowsBegin(j); i != pattern.RowsEnd(j); ++i) rows.push_back(*i - 1);
    columnStart.push_back(static_cast<int>(rows.size()));
  }
  std::vector<double> entries(rows.size());
  ASSERT_TRUE(engine.equations.SparseReducedLawJacobian(rig.state.ssAmounts.data(),
                                                        columnStart.data(), rows.data(),
                                                        entries.data()));
  // Every non-zero of the differences lies on the pattern, and the entries
  // agree with them to the differences' own error, relative to the column.
  for (int j = 1; j <= n; ++j) {
    double largest = 0.0;
    for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(rig.state.jacobian[j][i]));
    std::vector<double> column(static_cast<std::size_t>(n) + 1, 0.0);
    for (int e = columnStart[j - 1]; e < columnStart[j]; ++e) column[rows[e] + 1] = entries[e];
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(column[i], rig.state.jacobian[j][i], 1e-6 * largest + 1e-12) << i << ", " << j;
    }
  }
}

TEST_F(LargeNetworkTest, SparseSteadyStateAndControlCoefficientsAreTheDenseOnes) {
  for (bool scaled : {false, true}) {
    SCOPED_TRACE(scaled);
    EngineRig dense(network_.model, Methods(0, 0, scaled));
    Solve(dense);
    // KLU on the differences, then on the laws' own derivatives.
    for (int analytic : {0, 1}) {
      SCOPED_TRACE(analytic);
      EngineRig sparse(network_.model, Methods(analytic, 1, scaled));
      Solve(sparse);
      ExpectSameAnalysis(sparse, dense);
      // KLU rounds otherwise than the dense elimination: the sparse path was taken.
      EXPECT_FALSE(sparse.state.ssAmounts == dense.state.ssAmounts);
      EXPECT_FALSE(sparse.state.concControl == dense.state.concControl);
    }
  }
}

TEST_F(LargeNetworkTest, TheLawsDerivativesSaveNewtonsEvaluations) {
  TaskSettings settings = Methods(1, 1);
  settings.solver.steadyStateStrategy = SteadyStateStrategy::kNewtonOnly;
  EngineRig analytic(network_.model, settings);
  Solve(analytic);
  settings.solver.analyticJacobian = 0;
  EngineRig differenced(network_.model, settings);
  Solve(differenced);
  // Each differenced Jacobian costs right-hand sides, the laws' none.
  EXPECT_GT(analytic.state.jEvaluations, 0.0);
  EXPECT_LT(analytic.state.fEvaluations, differenced.state.fEvaluations);
}

TEST_F(LargeNetworkTest, SummationTheoremsHoldOnTheSparsePath) {
  EngineRig rig(network_.model, Methods(1, 1));
  Solve(rig);
  const int nSteps = rig.model.nSteps();
  for (int j = 0; j < nSteps; ++j) {
    double sum = 0.0;
    for (int k = 0; k < nSteps; ++k) sum += rig.state.fluxControl[j][k];
    EXPECT_NEAR(sum, 1.0, kTheoremTolerance) << "flux " << j;
  }
  for (int i = 0; i < rig.model.nVariable; ++i) {
    double sum = 0.0;
    for (int k = 0; k < nSteps; ++k) sum += rig.state.concControl[i][k];
    EXPECT_NEAR(sum, 0.0, kTheoremTolerance) << "concentration " << i;
  }
}

TEST(ReducedJacobianKluTest, ASingularJacobianIsReportedAsTheDensePathReportsIt) {
  ImportedNetwork network(LargeNetwork(5, 160, /*sinks=*/true));
  ASSERT_GE(network.model.nIndependent, Lsoda::kKluMinimumSize);
  for (int analytic : {0, 1}) {
    for (int sparse : {0, 1}) {
      SCOPED_TRACE(testing::Message() << analytic << sparse);
      EngineRig rig(network.model, Methods(analytic, sparse));
      ComputeMoietyTotals(rig.model);
      ReducedJacobianKlu klu;
      EXPECT_EQ(klu.Choose(*rig.engine), sparse == 1);
      rig.engine->equations.SetInitialAmounts(rig.state.ssAmounts.data());
      EXPECT_EQ(Newton(*rig.engine), SteadyStateOutcome::kSingularJacobian);
      // The control analysis of the same matrix says singular too.
      rig.state.ssFailure = SteadyStateOutcome::kFound;
      ComputeElasticities(*rig.engine);
      EXPECT_EQ(ComputeControlCoefficients(*rig.engine), 1);
    }
  }
}

TEST(ReducedJacobianKluTest, BelowTheSizeTheMethodsChangeNoBit) {
  ImportedNetwork network(LargeNetwork(3, 40));
  ASSERT_LT(network.model.nIndependent, Lsoda::kKluMinimumSize);
  TaskSettings settings = Methods(0, 0);
  settings.solver.steadyStateStrategy = SteadyStateStrategy::kNewtonOnly;
  EngineRig dense(network.model, settings);
  Solve(dense);
  settings.solver.analyticJacobian = 1;
  settings.solver.sparseFactorisation = 1;
  EngineRig other(network.model, settings);
  Solve(other);
  EXPECT_EQ(other.state.fEvaluations, dense.state.fEvaluations);
  EXPECT_EQ(other.state.jEvaluations, dense.state.jEvaluations);
  EXPECT_TRUE(other.state.ssAmounts == dense.state.ssAmounts);
  EXPECT_TRUE(other.state.concControl == dense.state.concControl);
  EXPECT_TRUE(other.state.fluxControl == dense.state.fluxControl);
}

}  // namespace
}  // namespace vireon
