#pragma once
// A fit problem: a model, the parameters to estimate and the experiments to
// match, every title resolved against the model; and the evaluator that
// simulates the experiments at given parameter values, one per thread.
//
// The titles are those of the scan and of the data files:
// - a parameter is any quantity a scan may set, by the title of the scan
//   page's tree ("R1(k)", "[S]i", "V(cell)", a global quantity's name),
//   except the end time and the numerical settings;
// - a column of an experiment titled as a scan item sets the model: for a
//   time course the whole experiment (the same value on every row where it
//   is given), for a steady state its row;
// - every other column is measured: in a time course a quantity as
//   simulate's --select names it (a metabolite's, step's or compartment's
//   name, or a time-course title such as "[S]t", "J(R1)", "V(c)t", "q(t)";
//   a global quantity's own name is a scan title, so its course is "q(t)"),
//   at a steady state a metabolite's name ([X]ss), a step's name (its
//   steady flux) or a title of the steady-state data file.
// An experiment's settings override the fitted parameters, which override
// the model's own values; every evaluation starts again from the model.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/task_settings.h"
#include "fit/experiment_file.h"
#include "model/model.h"
#include "output/output_item.h"

namespace vireon {

class Engine;

// How a parameter is searched.
enum class ParameterScale {
  kAuto,    // in log space when it is positive and its bounds allow it
  kLinear,  // as it is
  kLog,     // in log space; the parameter must be positive
};

inline constexpr double kNoBound = std::numeric_limits<double>::infinity();

// A parameter as the user gives it.
struct FitParameter {
  std::string title;
  double lower = -kNoBound;
  double upper = kNoBound;
  ParameterScale scale = ParameterScale::kAuto;

  bool operator==(const FitParameter&) const = default;
};

// The most output intervals of the even grid a time-course experiment is
// simulated on when its data times lie on one; other times are met one by
// one.
inline constexpr int kMaxFitGridPoints = 100000;

struct FitMeasurement {
  std::string title;
  OutputItem item;
  int metabolite = -1;          // a transient concentration read from the row, or -1
  std::vector<double> values;   // per row, NaN where missing
  std::vector<double> weights;  // per row: 1/sd, or the column's weight
};

struct FitCondition {
  std::string title;
  OutputItem item;
  std::vector<double> values;  // per row (time course: one value), NaN where not set
};

struct FitExperiment {
  std::string path;
  ExperimentKind kind = ExperimentKind::kTimeCourse;
  std::vector<double> times;  // time course: the data's times
  std::vector<int> lines;     // the file line of each row
  // Time course: the output points up to `endTime`. When the data's times
  // lie on a grid of equal intervals from 0, `gridPoints` such intervals;
  // otherwise the data's distinct times after 0, `outputTimes`, which the
  // integration meets exactly. Each row's point: 0 the start, k the k-th
  // output point.
  int gridPoints = 0;
  double endTime = 0.0;
  std::vector<double> outputTimes;  // empty on a grid
  std::vector<int> pointIndex;
  std::vector<FitMeasurement> measurements;
  std::vector<FitCondition> conditions;
  std::size_t rows() const { return lines.size(); }
};

struct FitProblemParameter {
  std::string title;
  OutputItem item;
  double initial = 0.0;  // the model's value, moved inside the bounds
  double lower = -kNoBound;
  double upper = kNoBound;
  bool log = false;  // searched in log space
};

// How the local fit has the Jacobian of the residuals:
// - differences: forward differences of whole simulations, one per
//   parameter;
// - sensitivities: the derivatives of each simulation with it
//   (fit/fit_sensitivities.h) for the experiments that have them, the
//   differences for the others;
// - automatic: sensitivities for the experiments where they were measured
//   faster, differences elsewhere (FitEvaluator::Sensitive).
enum class FitDerivatives { kDifferences, kSensitivities, kAutomatic };

inline constexpr FitDerivatives kDefaultFitDerivatives = FitDerivatives::kAutomatic;

struct FitProblem {
  Model model;
  TaskSettings settings;
  std::vector<FitProblemParameter> parameters;
  std::vector<FitExperiment> experiments;
  int points = 0;      // measured values (the residuals)
  bool anySd = false;  // some column gave standard deviations
  FitDerivatives derivatives = kDefaultFitDerivatives;
};

// What a column's or a parameter's title names, as BuildFitProblem looks it
// up: the scan items titled so (what a fit can set); and the steady-state
// quantities it measures, a metabolite's name, a step's name or a title of
// the steady-state data file (a time course's are FindTimeCourseItems').
std::vector<OutputItem> FindScanItems(const Model& model, std::string_view text);
std::vector<OutputItem> FindSteadyStateItems(const Model& model, std::string_view text);

struct FitProblemResult {
  std::unique_ptr<FitProblem> problem;  // null when refused
  std::string error;
};

// Resolves the parameters and the experiments against the model (after its
// structural analysis). Refuses, saying why: a title that names nothing the
// fit can set or measure, or that is ambiguous; a parameter given twice;
// bounds that are empty, or a log-space parameter that cannot be positive;
// a time-course experiment whose settings differ between rows; a
// model that cannot be simulated; no measured value at all, or fewer than
// the parameters. `scaleColumns`: a column without standard deviations is
// weighted by 1/sqrt of its mean square.
FitProblemResult BuildFitProblem(const Model& model, const TaskSettings& settings,
                                 const std::vector<ExperimentFile>& experiments,
                                 const std::vector<FitParameter>& parameters, bool scaleColumns);

// The simulations of a problem over its own copy of the model: one per
// thread, nothing shared, so that the same values always give the same
// numbers.
class FitEvaluator {
 public:
  explicit FitEvaluator(const FitProblem& problem);
  FitEvaluator(const FitEvaluator&) = delete;
  FitEvaluator& operator=(const FitEvaluator&) = delete;

  const FitProblem& problem() const { return problem_; }

  // The weighted residuals (model - data) / sd of every measured value, in
  // the order of the experiments, their rows, their columns; false when a
  // simulation failed (the integrator, a rate law, a steady state not
  // found) or gave a value that is not finite.
  bool Residuals(std::span<const double> values, std::span<double> residuals);

  // The model's value at every cell of every experiment (experiment,
  // measurement, row), also where the data are missing; false as above.
  bool Curves(std::span<const double> values,
              std::vector<std::vector<std::vector<double>>>& curves);

  // Evaluations so far: simulations of the whole set of experiments.
  long long simulations() const { return simulations_; }

  // Whether experiment e's derivatives can come with its simulation: a
  // model without rules, events and fast steps; parameters that are
  // kinetic constants or initial concentrations; a time course measuring
  // concentrations and fluxes, or a steady state measuring steady
  // concentrations and fluxes. Under kAutomatic, only where they were
  // measured to pay (see the constants in fit_problem.cpp).
  bool Sensitive(std::size_t e) const { return sensitive_[e] != 0; }
  bool AnySensitive() const;
  // The row of experiment e's first residual.
  std::size_t FirstResidual(std::size_t e) const { return firstResidual_[e]; }

  // The residuals as Residuals gives them and, for every experiment e
  // that is Sensitive, its rows of the Jacobian d residual / d value
  // (row-major, residuals × parameters) with derived[e] = 1; an experiment
  // whose derivatives could not be had there (a singular Jacobian at its
  // steady state) gets derived[e] = 0 and its rows are left. False as
  // Residuals is.
  bool Derivatives(std::span<const double> values, std::span<double> residuals,
                   std::span<double> jacobian, std::vector<char>& derived);
  // The residuals of the experiments with only[e] = 1 into their rows,
  // the others' rows left; false as Residuals is.
  bool ResidualsOf(std::span<const double> values, const std::vector<char>& only,
                   std::span<double> residuals);

 private:
  struct Slot {
    double* value = nullptr;
    double base = 0.0;
  };
  // d value / d parameter of each cell: measurement, row, parameter.
  using Derived = std::vector<std::vector<std::vector<double>>>;
  bool Simulate(std::span<const double> values, std::vector<std::vector<std::vector<double>>>& out,
                const std::vector<char>* only = nullptr);
  void Reset(std::span<const double> values);
  void ApplyConditions(std::size_t e, std::size_t row);
  bool TimeCourse(std::size_t e, std::vector<std::vector<double>>& out);
  bool TimeCourseDerivatives(std::size_t e, Derived& derived);
  // With `derived`, also the steady states' derivatives; `had` false when
  // some row's could not be had.
  bool SteadyState(std::size_t e, std::vector<std::vector<double>>& out,
                   Derived* derived = nullptr, bool* had = nullptr);
  bool SteadyStateDerivatives(Engine& engine, std::size_t e, std::size_t row, Derived& derived);
  // Where the parameters are kept, for experiment e's row: null for one
  // that its settings override there.
  std::vector<double*> DerivedParameters(std::size_t e, std::size_t row) const;
  bool FillResiduals(const std::vector<char>* only, std::span<double> residuals) const;

  const FitProblem& problem_;
  Model model_;
  TaskSettings settings_;
  std::vector<OutputItem> parameterItems_;
  std::vector<std::vector<OutputItem>> conditionItems_;  // per experiment
  std::vector<Slot> slots_;  // every quantity a parameter or a condition writes
  std::vector<std::vector<std::vector<double>>> scratch_;
  std::vector<double> scratchValues_;  // the values of the evaluation under way
  long long simulations_ = 0;
  std::vector<char> sensitive_;           // by experiment
  std::vector<std::size_t> firstResidual_;  // by experiment
  // By experiment and measurement: the metabolite or step index it reads
  // (for the derivatives), and whether it is a flux.
  std::vector<std::vector<int>> readIndex_;
  std::vector<std::vector<char>> readsFlux_;
};

}  // namespace vireon
