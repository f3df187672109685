#include "fit/fit_sensitivities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit/experiment_file.h"
#include "fit/fit_problem.h"
#include "fit/parameter_estimation.h"
#include "model/structural_analysis.h"
#include "support/kinetic_models.h"
#include "support/model_builder.h"

namespace vireon {
namespace {

constexpr double kTolerance = 1e-11;

TaskSettings TightSettings() {
  TaskSettings settings;
  settings.solver.relativeTolerance = kTolerance;
  settings.solver.absoluteTolerance = 1e-15;
  return settings;
}

std::string Number(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

std::unique_ptr<FitProblem> Problem(const Model& model, const std::vector<std::string>& files,
                                    const std::vector<FitParameter>& parameters,
                                    FitDerivatives derivatives,
                                    const TaskSettings& settings = TightSettings()) {
  std::vector<ExperimentFile> experiments;
  for (std::size_t k = 0; k < files.size(); ++k) {
    ExperimentReadResult read = ParseExperimentText(files[k], "data" + std::to_string(k) + ".csv");
    EXPECT_TRUE(read.experiment) << read.error;
    if (read.experiment) experiments.push_back(*read.experiment);
  }
  FitProblemResult built = BuildFitProblem(model, settings, experiments, parameters, false);
  EXPECT_TRUE(built.problem) << built.error;
  if (built.problem) built.problem->derivatives = derivatives;
  return std::move(built.problem);
}

std::vector<double> Initial(const FitProblem& problem) {
  std::vector<double> values;
  for (const FitProblemParameter& parameter : problem.parameters) values.push_back(parameter.initial);
  return values;
}

// The Jacobian of the residuals in the values (row-major) by central
// differences of relative step h.
std::vector<double> Differences(FitEvaluator& evaluator, const std::vector<double>& values,
                                double h) {
  const std::size_t n = static_cast<std::size_t>(evaluator.problem().points);
  const std::size_t p = values.size();
  std::vector<double> jacobian(n * p), plus(n), minus(n);
  std::vector<double> moved = values;
  for (std::size_t j = 0; j < p; ++j) {
    const double step = h * std::fabs(values[j]);
    moved[j] = values[j] + step;
    EXPECT_TRUE(evaluator.Residuals(moved, plus));
    moved[j] = values[j] - step;
    EXPECT_TRUE(evaluator.Residuals(moved, minus));
    moved[j] = values[j];
    for (std::size_t i = 0; i < n; ++i) jacobian[i * p + j] = (plus[i] - minus[i]) / (2.0 * step);
  }
  return jacobian;
}

std::vector<double> Sensitivities(FitEvaluator& evaluator, const std::vector<double>& values,
                                  std::vector<double>* residuals = nullptr) {
  const std::size_t n = static_cast<std::size_t>(evaluator.problem().points);
  std::vector<double> jacobian(n * values.size(), 0.0), r(n);
  std::vector<char> derived;
  EXPECT_TRUE(evaluator.Derivatives(values, r, jacobian, derived));
  for (std::size_t e = 0; e < derived.size(); ++e) EXPECT_TRUE(derived[e]) << "experiment " << e;
  if (residuals != nullptr) *residuals = r;
  return jacobian;
}

// S -> X -> P with S fixed: [X] = X0 e^{-k2 t} + k1 S / k2 (1 - e^{-k2 t}).
// Its derivatives in k1, k2, S and X0 come with the integration.
TEST(FitSensitivities, TimeCourseMeetsTheClosedForm) {
  constexpr double k1 = 2.0, k2 = 0.5, s = 1.5, x0 = 0.3;
  Model model = test::LinearTwoStep(k1, k2, s);
  test::SetInitial(model, "X", x0);
  StructuralAnalysis(model);
  std::string data = "time,X\n";
  for (int k = 0; k <= 10; ++k) data += Number(0.7 * k) + ",1\n";
  const auto problem = Problem(model, {data}, {{"R1(k)"}, {"R2(k)"}, {"[S]i"}, {"[X]i"}},
                               FitDerivatives::kSensitivities);
  ASSERT_TRUE(problem);
  FitEvaluator evaluator(*problem);
  ASSERT_TRUE(evaluator.Sensitive(0));
  std::vector<double> residuals;
  const std::vector<double> jacobian = Sensitivities(evaluator, Initial(*problem), &residuals);
  for (int k = 0; k <= 10; ++k) {
    const double t = 0.7 * k;
    const double decay = std::exp(-k2 * t);
    const double rise = -std::expm1(-k2 * t);
    const double* row = jacobian.data() + 4 * k;
    SCOPED_TRACE("t = " + Number(t));
    EXPECT_NEAR(residuals[static_cast<std::size_t>(k)], x0 * decay + k1 * s / k2 * rise - 1.0, 1e-9);
    EXPECT_NEAR(row[0], s / k2 * rise, 1e-8);
    EXPECT_NEAR(row[1], -t * x0 * decay - k1 * s / (k2 * k2) * rise + k1 * s / k2 * t * decay, 1e-8);
    EXPECT_NEAR(row[2], k1 / k2 * rise, 1e-8);
    EXPECT_NEAR(row[3], decay, 1e-8);
  }
}

// S = X -> P with S fixed: [X]ss = k1 S / (km1 + k2), J(R1) = k2 [X]ss.
TEST(FitSensitivities, SteadyStateMeetsTheClosedForm) {
  constexpr double k1 = 2.0, km1 = 1.0, k2 = 0.5;
  std::string data = "[S]i,X,J(R1)\n";
  for (const double s : {0.5, 2.0}) data += Number(s) + ",1,1\n";
  const auto problem = Problem(test::ReversibleTwoStep(k1, km1, k2), {data},
                               {{"R1(k1)"}, {"R1(k2)"}, {"R2(k)"}}, FitDerivatives::kSensitivities);
  ASSERT_TRUE(problem);
  FitEvaluator evaluator(*problem);
  ASSERT_TRUE(evaluator.Sensitive(0));
  const std::vector<double> jacobian = Sensitivities(evaluator, Initial(*problem));
  const double d = km1 + k2;
  std::size_t i = 0;
  for (const double s : {0.5, 2.0}) {
    SCOPED_TRACE("[S] = " + Number(s));
    const double* x = jacobian.data() + 3 * i++;
    EXPECT_NEAR(x[0], s / d, 1e-9);
    EXPECT_NEAR(x[1], -k1 * s / (d * d), 1e-9);
    EXPECT_NEAR(x[2], -k1 * s / (d * d), 1e-9);
    const double* j = jacobian.data() + 3 * i++;
    EXPECT_NEAR(j[0], k2 * s / d, 1e-9);
    EXPECT_NEAR(j[1], -k2 * k1 * s / (d * d), 1e-9);
    EXPECT_NEAR(j[2], k1 * s / d - k2 * k1 * s / (d * d), 1e-9);
  }
}

// E + S = ES, ES -> E + I, I -> P: three steps and the moiety E + ES. The
// residuals' Jacobian by sensitivities equals tight central differences,
// for a time course and for a steady-state titration, in kinetic constants
// and in the initial concentration that sets the moiety's total.
Model PathwayWithMoiety() {
  Model model = test::BuildModel(
      {{"Bind", "E + S = ES"}, {"Cat", "ES -> E + I"}, {"Out", "I -> P"}}, {"S", "P"});
  test::UseKinetics(model, "Bind", "Mass action (reversible)", {10.0, 1.0});
  test::UseKinetics(model, "Cat", "Mass action (irreversible)", {2.0});
  test::UseKinetics(model, "Out", "Henri-Michaelis-Menten (irreversible)", {0.5, 3.0});
  test::SetInitial(model, "E", 1.0);
  test::SetInitial(model, "S", 0.5);
  test::SetInitial(model, "ES", 0.0);
  test::SetInitial(model, "I", 0.0);
  StructuralAnalysis(model);
  return model;
}

TEST(FitSensitivities, TheResidualsJacobianEqualsTightDifferences) {
  const Model model = PathwayWithMoiety();
  ASSERT_EQ(model.nMoieties(), 1);
  std::string course = "time,ES,I,J(Out)\n";
  for (int k = 0; k <= 8; ++k) course += Number(0.5 * k) + ",0.1,0.2,0.1\n";
  std::string titration = "[S]i,ES,I,J(Cat)\n";
  for (const double s : {0.2, 1.0, 3.0}) titration += Number(s) + ",0.1,0.2,0.1\n";
  const std::vector<FitParameter> parameters = {
      {"Bind(k1)"}, {"Bind(k2)"}, {"Cat(k)"}, {"Out(V)"}, {"[E]i"}};
  const auto problem =
      Problem(model, {course, titration}, parameters, FitDerivatives::kSensitivities);
  ASSERT_TRUE(problem);
  FitEvaluator evaluator(*problem);
  ASSERT_TRUE(evaluator.Sensitive(0));
  ASSERT_TRUE(evaluator.Sensitive(1));
  const std::vector<double> values = Initial(*problem);
  const std::vector<double> sensitivities = Sensitivities(evaluator, values);
  const std::vector<double> differences = Differences(evaluator, values, 1e-4);
  double largest = 0.0;
  for (double v : differences) largest = std::max(largest, std::fabs(v));
  ASSERT_GT(largest, 0.0);
  for (std::size_t i = 0; i < differences.size(); ++i) {
    EXPECT_NEAR(sensitivities[i], differences[i], 1e-6 * largest) << "entry " << i;
  }
}

// A model with an event keeps the differences, and fits exactly as it
// does under them.
TEST(FitSensitivities, AModelWithAnEventKeepsTheDifferences) {
  Model model = test::LinearTwoStep(2.0, 0.5);
  Event event;
  event.name = "dose";
  event.trigger = "geq(time, 2.05)";
  event.assignments.push_back({{RuleTargetKind::kMetabolite, "X", {}}, "X + 1"});
  model.events = {event};
  std::string data = "time,X\n";
  for (int k = 0; k <= 8; ++k) data += Number(0.5 * k) + "," + Number(1.0 + 0.1 * k) + "\n";
  TaskSettings settings;
  const auto with = Problem(model, {data}, {{"R1(k)"}, {"R2(k)"}}, FitDerivatives::kSensitivities,
                            settings);
  const auto without =
      Problem(model, {data}, {{"R1(k)"}, {"R2(k)"}}, FitDerivatives::kDifferences, settings);
  ASSERT_TRUE(with && without);
  EXPECT_FALSE(FitEvaluator(*with).AnySensitive());
  const FitResult a = EstimateParameters(*with, {});
  const FitResult b = EstimateParameters(*without, {});
  ASSERT_NE(a.status, FitStatus::kFailed) << a.message;
  EXPECT_EQ(a.objective, b.objective);
  EXPECT_EQ(a.evaluations, b.evaluations);
  for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(a.parameters[j].value, b.parameters[j].value);
}

// The derivatives are taken with dense matrices, so a model above the limit
// keeps the differences; one at the limit has them.
TEST(FitSensitivities, ALargeModelKeepsTheDifferences) {
  for (const int variables : {kMaxSensitivityVariables, kMaxSensitivityVariables + 1}) {
    std::vector<std::pair<std::string, std::string>> steps;
    for (int i = 0; i < variables; ++i) {
      steps.emplace_back("R" + std::to_string(i),
                         "X" + std::to_string(i) + " -> X" + std::to_string(i + 1));
    }
    Model model = test::BuildModel(steps, {"X" + std::to_string(variables)});
    StructuralAnalysis(model);
    ASSERT_EQ(model.nVariable, variables);
    EXPECT_EQ(SensitivitiesApply(model), variables <= kMaxSensitivityVariables);
  }
}

// Fits by sensitivities recover the constants the data were made with, and
// a global fit gives the same numbers on one thread and on three.
TEST(FitSensitivities, FitsRecoverTheConstantsOnAnyNumberOfThreads) {
  const Model truth = PathwayWithMoiety();
  std::string course = "time,ES,I\n";
  {
    // The data: the model's own curves at 0, 0.5, ..., 4.
    std::string grid = "time,ES,I\n";
    for (int k = 0; k <= 8; ++k) grid += Number(0.5 * k) + ",0,0\n";
    const auto shaped = Problem(truth, {grid}, {{"Cat(k)"}}, FitDerivatives::kDifferences);
    ASSERT_TRUE(shaped);
    FitEvaluator evaluator(*shaped);
    std::vector<std::vector<std::vector<double>>> curves;
    ASSERT_TRUE(evaluator.Curves(Initial(*shaped), curves));
    for (int k = 0; k <= 8; ++k) {
      course += Number(0.5 * k) + "," + Number(curves[0][0][static_cast<std::size_t>(k)]) + "," +
                Number(curves[0][1][static_cast<std::size_t>(k)]) + "\n";
    }
  }
  Model start = truth;
  start.steps[static_cast<std::size_t>(start.FindStep("Cat"))].constants[0] = 0.5;
  start.steps[static_cast<std::size_t>(start.FindStep("Out"))].constants[1] = 1.0;
  const auto problem = Problem(start, {course}, {{"Cat(k)", 0.01, 100.0}, {"Out(V)", 0.01, 100.0}},
                               FitDerivatives::kSensitivities);
  ASSERT_TRUE(problem);
  FitOptions options;
  options.method = FitMethod::kGlobal;
  options.starts = 4;
  options.jobs = 1;
  const FitResult one = EstimateParameters(*problem, options);
  options.jobs = 3;
  const FitResult three = EstimateParameters(*problem, options);
  ASSERT_NE(one.status, FitStatus::kFailed) << one.message;
  EXPECT_NEAR(one.parameters[0].value, 2.0, 2.0 * 1e-6);
  EXPECT_NEAR(one.parameters[1].value, 3.0, 3.0 * 1e-6);
  EXPECT_EQ(one.objective, three.objective);
  EXPECT_EQ(one.evaluations, three.evaluations);
  ASSERT_EQ(one.starts.size(), three.starts.size());
  for (std::size_t s = 0; s < one.starts.size(); ++s) {
    EXPECT_EQ(one.starts[s].values, three.starts[s].values) << "start " << s;
  }
}

}  // namespace
}  // namespace vireon
