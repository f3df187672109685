#include "fit/fit_sensitivities.h"

#include <cvodes/cvodes.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "model/structural_analysis.h"

namespace vireon {

namespace {

// The relative step of the central differences in a quantity: the cube
// root of the rounding error, which balances it against the truncation.
constexpr double kCentralStep = 6.0554544523933395e-06;
// The step of a forward difference in a quantity that is 0 (a central one
// would take it below 0, where a rate law may not be defined).
constexpr double kForwardStep = 1.4901161193847656e-08;
// Steps CVODES may take between two output times.
constexpr long kMaxSteps = 1000000;
// A reduced Jacobian whose reciprocal condition is below this is singular.
constexpr double kSingularCondition = 1e-13;

}  // namespace

bool SensitivitiesApply(const Model& model) {
  return model.rules.empty() && model.events.empty() && !HasFastSteps(model) &&
         model.nVariable > 0 && model.nVariable <= kMaxSensitivityVariables;
}

// The SUNDIALS objects of a time course; each Sensitivities owns its own.
struct Sensitivities::Integration {
  SUNContext context = nullptr;
  void* memory = nullptr;
  N_Vector y = nullptr;
  N_Vector tolerances = nullptr;
  N_Vector* yS = nullptr;
  int ns = 0;
  SUNMatrix matrix = nullptr;
  SUNLinearSolver solver = nullptr;
  bool lawJacobian = false;
  std::exception_ptr fault;

  ~Integration() {
    if (yS != nullptr) N_VDestroyVectorArray(yS, ns);
    if (memory != nullptr) CVodeFree(&memory);
    if (solver != nullptr) SUNLinSolFree(solver);
    if (matrix != nullptr) SUNMatDestroy(matrix);
    if (tolerances != nullptr) N_VDestroy(tolerances);
    if (y != nullptr) N_VDestroy(y);
    if (context != nullptr) SUNContext_Free(&context);
  }
};

// CVODES' calls: the right-hand side, its Jacobian for the Newton matrix
// and the sensitivities' right-hand side. An exception (an arithmetic
// fault of a rate law) is kept and ends the integration.
struct SensitivityCallbacks {
  static void Full(Sensitivities& s, N_Vector y) {
    const double* v = N_VGetArrayPointer(y);
    std::copy(v, v + s.nVariable_, s.work_.begin() + 1);
    std::copy(s.x_.begin() + s.nVariable_ + 1, s.x_.end(), s.work_.begin() + s.nVariable_ + 1);
  }

  static int Rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
    Sensitivities& s = *static_cast<Sensitivities*>(data);
    try {
      Full(s, y);
      s.equations_.SetTime(t);
      s.equations_.Derivs(s.work_.data(), s.plus_.data());
      std::copy(s.plus_.begin() + 1, s.plus_.begin() + s.nVariable_ + 1, N_VGetArrayPointer(ydot));
      return 0;
    } catch (...) {
      s.integration_->fault = std::current_exception();
      return -1;
    }
  }

  static int Jacobian(sunrealtype t, N_Vector y, N_Vector, SUNMatrix matrix, void* data, N_Vector,
                      N_Vector, N_Vector) {
    Sensitivities& s = *static_cast<Sensitivities*>(data);
    try {
      Full(s, y);
      s.equations_.SetTime(t);
      if (!s.LawJacobian(s.work_.data())) return -1;
      for (int j = 1; j <= s.nVariable_; ++j) {
        for (int i = 1; i <= s.nVariable_; ++i) SM_ELEMENT_D(matrix, i - 1, j - 1) = s.jacobian_[i][j];
      }
      return 0;
    } catch (...) {
      s.integration_->fault = std::current_exception();
      return -1;
    }
  }

  static int SensitivityRhs(int ns, sunrealtype t, N_Vector y, N_Vector, N_Vector* yS,
                            N_Vector* ySdot, void* data, N_Vector, N_Vector) {
    Sensitivities& s = *static_cast<Sensitivities*>(data);
    const int n = s.nVariable_;
    try {
      Full(s, y);
      s.equations_.SetTime(t);
      const bool law = s.integration_->lawJacobian && s.LawJacobian(s.work_.data());
      std::vector<double>& point = s.point_;
      std::vector<double>& forcing = s.forcing_;
      point = s.work_;
      forcing.assign(static_cast<std::size_t>(n) + 1, 0.0);
      for (int j = 0; j < ns; ++j) {
        const double* sj = N_VGetArrayPointer(yS[j]);
        double* out = N_VGetArrayPointer(ySdot[j]);
        const std::size_t q = static_cast<std::size_t>(j);
        if (s.parameters_[q] != nullptr) {
          s.ForcingDerivative(q, point.data(), forcing.data());
        } else {
          std::fill(forcing.begin(), forcing.end(), 0.0);
        }
        if (law) {
          for (int i = 1; i <= n; ++i) {
            const double* row = s.jacobian_[static_cast<std::size_t>(i)];
            double sum = forcing[static_cast<std::size_t>(i)];
            for (int k = 1; k <= n; ++k) sum += row[k] * sj[k - 1];
            out[i - 1] = sum;
          }
          continue;
        }
        // J s_j by a central difference of F along s_j.
        double size = 0.0;
        double scale = 0.0;
        for (int k = 1; k <= n; ++k) {
          size = std::max(size, std::fabs(sj[k - 1]));
          scale = std::max(scale, std::fabs(point[static_cast<std::size_t>(k)]));
        }
        if (size == 0.0) {
          for (int i = 1; i <= n; ++i) out[i - 1] = forcing[static_cast<std::size_t>(i)];
          continue;
        }
        const double sigma = kCentralStep * std::max(scale, 1.0) / size;
        for (int k = 1; k <= n; ++k) s.work_[static_cast<std::size_t>(k)] = point[k] + sigma * sj[k - 1];
        s.equations_.Derivs(s.work_.data(), s.plus_.data());
        for (int k = 1; k <= n; ++k) s.work_[static_cast<std::size_t>(k)] = point[k] - sigma * sj[k - 1];
        s.equations_.Derivs(s.work_.data(), s.minus_.data());
        for (int i = 1; i <= n; ++i) {
          out[i - 1] = forcing[static_cast<std::size_t>(i)] +
                       (s.plus_[static_cast<std::size_t>(i)] - s.minus_[static_cast<std::size_t>(i)]) /
                           (2.0 * sigma);
        }
      }
      return 0;
    } catch (...) {
      s.integration_->fault = std::current_exception();
      return -1;
    }
  }

  static void Error(int, const char*, const char*, char*, void*) {}
};

Sensitivities::Sensitivities(Engine& engine, std::vector<double*> parameters)
    : engine_(engine),
      model_(engine.model),
      equations_(engine.equations),
      parameters_(std::move(parameters)),
      nVariable_(engine.model.nVariable),
      nMetabolites_(engine.model.nMetabolites()) {
  const std::size_t width = static_cast<std::size_t>(nMetabolites_) + 1;
  for (double* value : parameters_) {
    int metabolite = -1;
    for (int m = 0; m < nMetabolites_ && value != nullptr; ++m) {
      if (&model_.metabolites[static_cast<std::size_t>(m)].initialConcentration == value) metabolite = m;
    }
    metaboliteOf_.push_back(metabolite);
    int step = -1;
    for (int k = 0; k < model_.nSteps() && value != nullptr && metabolite < 0; ++k) {
      const std::vector<double>& constants = model_.steps[static_cast<std::size_t>(k)].constants;
      if (!constants.empty() && value >= constants.data() && value < constants.data() + constants.size()) {
        step = k;
      }
    }
    stepOf_.push_back(step);
    // A kinetic constant moves F along its step's column: the amounts'
    // coefficients, stoichiometry × volume.
    std::vector<double> column;
    if (step >= 0) {
      column.assign(width, 0.0);
      for (int p = 1; p <= nVariable_; ++p) {
        const float* row = model_.stoichiometry[model_.metaboliteOrder[static_cast<std::size_t>(p - 1)]];
        column[static_cast<std::size_t>(p)] = static_cast<double>(row[step]) * equations_.Volume(p);
      }
    }
    columns_.push_back(std::move(column));
  }
  x_.assign(width, 0.0);
  s_.assign(parameters_.size(), std::vector<double>(width, 0.0));
  work_.assign(width, 0.0);
  plus_.assign(width, 0.0);
  minus_.assign(width, 0.0);
  jacobianStore_.assign(width * width, 0.0);
  jacobian_.resize(width);
  for (std::size_t i = 0; i < width; ++i) jacobian_[i] = jacobianStore_.data() + i * width;
}

Sensitivities::~Sensitivities() = default;

double Sensitivities::Step(std::size_t j, bool& central) const {
  const double value = *parameters_[j];
  central = value != 0.0;
  return central ? kCentralStep * std::fabs(value) : kForwardStep;
}

void Sensitivities::Move(std::size_t j, double delta, double* amounts) {
  double* value = parameters_[j];
  saved_.clear();
  saved_.push_back(*value);
  *value += delta;
  const int metabolite = metaboliteOf_[j];
  if (metabolite < 0) return;
  saved_.insert(saved_.end(), amounts + nVariable_ + 1, amounts + nMetabolites_ + 1);
  for (const Metabolite& moiety : model_.moieties) saved_.push_back(moiety.initialConcentration);
  ComputeMoietyTotals(model_);
  const int p = model_.metabolitePosition[static_cast<std::size_t>(metabolite)] + 1;
  if (p > nVariable_) amounts[p] = *value * equations_.Volume(p);
}

void Sensitivities::Restore(std::size_t j, double* amounts) {
  *parameters_[j] = saved_.front();
  if (metaboliteOf_[j] < 0) return;
  std::size_t k = 1;
  for (int p = nVariable_ + 1; p <= nMetabolites_; ++p) amounts[p] = saved_[k++];
  for (Metabolite& moiety : model_.moieties) moiety.initialConcentration = saved_[k++];
}

void Sensitivities::ForcingDerivative(std::size_t j, const double* y, double* out) {
  bool central = true;
  const double h = Step(j, central);
  const double at = *parameters_[j];
  const int metabolite = metaboliteOf_[j];
  if (metabolite >= 0 &&
      model_.metabolitePosition[static_cast<std::size_t>(metabolite)] + 1 <= nVariable_) {
    // A variable metabolite's initial value only starts the course.
    std::fill(out + 1, out + nVariable_ + 1, 0.0);
    return;
  }
  if (const int step = stepOf_[j]; step >= 0) {
    // Only the step's own rate moves.
    const int position = model_.stepPosition[static_cast<std::size_t>(step)] + 1;
    double* value = parameters_[j];
    *value = at + h;
    const double up = equations_.StepRate(y, position);
    const double moved = *value - at;
    double down = 0.0;
    double back = 0.0;
    if (central) {
      *value = at - h;
      down = equations_.StepRate(y, position);
      back = at - *value;
    } else {
      *value = at;
      down = equations_.StepRate(y, position);
    }
    *value = at;
    const double slope = (up - down) / (moved + back);
    const std::vector<double>& column = columns_[j];
    for (int i = 1; i <= nVariable_; ++i) out[i] = column[static_cast<std::size_t>(i)] * slope;
    return;
  }
  std::copy(y, y + nMetabolites_ + 1, work_.begin());
  Move(j, h, work_.data());
  const double moved = *parameters_[j] - at;
  equations_.Derivs(work_.data(), plus_.data());
  Restore(j, work_.data());
  if (central) {
    Move(j, -h, work_.data());
    const double back = at - *parameters_[j];
    equations_.Derivs(work_.data(), minus_.data());
    Restore(j, work_.data());
    for (int i = 1; i <= nVariable_; ++i) out[i] = (plus_[i] - minus_[i]) / (moved + back);
    return;
  }
  equations_.Derivs(work_.data(), minus_.data());
  for (int i = 1; i <= nVariable_; ++i) out[i] = (plus_[i] - minus_[i]) / moved;
}

void Sensitivities::StartDerivatives() {
  // The engine starts from amount = concentration × volume, and a fixed
  // metabolite keeps its amount so.
  for (std::size_t j = 0; j < parameters_.size(); ++j) {
    std::fill(s_[j].begin(), s_[j].end(), 0.0);
    const int metabolite = metaboliteOf_[j];
    if (metabolite < 0) continue;
    const int p = model_.metabolitePosition[static_cast<std::size_t>(metabolite)] + 1;
    s_[j][static_cast<std::size_t>(p)] = equations_.Volume(p);
  }
}

bool Sensitivities::LawJacobian(const double* y) {
  return equations_.CanDifferentiateLaws() && equations_.LawJacobian(y, jacobian_.data());
}

bool Sensitivities::TimeCourse(std::span<const double> times,
                               const std::function<void(std::size_t)>& point) {
  const TaskSettings& settings = engine_.settings;
  equations_.SetInitialAmounts(x_.data());
  StartDerivatives();
  point(0);
  if (times.empty()) return true;
  integration_ = std::make_unique<Integration>();
  Integration& in = *integration_;
  const int n = nVariable_;
  if (SUNContext_Create(nullptr, &in.context) != 0) return false;
  in.y = N_VNew_Serial(n, in.context);
  in.tolerances = N_VNew_Serial(n, in.context);
  in.memory = CVodeCreate(CV_BDF, in.context);
  if (in.y == nullptr || in.tolerances == nullptr || in.memory == nullptr) return false;
  double* y = N_VGetArrayPointer(in.y);
  double* tolerance = N_VGetArrayPointer(in.tolerances);
  for (int p = 1; p <= n; ++p) {
    y[p - 1] = x_[static_cast<std::size_t>(p)];
    tolerance[p - 1] = settings.solver.absoluteTolerance * equations_.Volume(p);
  }
  CVodeSetErrHandlerFn(in.memory, SensitivityCallbacks::Error, nullptr);
  if (CVodeInit(in.memory, SensitivityCallbacks::Rhs, 0.0, in.y) != CV_SUCCESS ||
      CVodeSVtolerances(in.memory, settings.solver.relativeTolerance, in.tolerances) !=
          CV_SUCCESS ||
      CVodeSetUserData(in.memory, this) != CV_SUCCESS ||
      CVodeSetMaxNumSteps(in.memory, kMaxSteps) != CV_SUCCESS ||
      CVodeSetMaxOrd(in.memory, std::clamp(settings.solver.bdfMaxOrder, 1, 5)) != CV_SUCCESS ||
      CVodeSetStopTime(in.memory, times.back()) != CV_SUCCESS) {
    return false;
  }
  in.matrix = SUNDenseMatrix(n, n, in.context);
  in.solver = in.matrix != nullptr ? SUNLinSol_Dense(in.y, in.matrix, in.context) : nullptr;
  if (in.solver == nullptr || CVodeSetLinearSolver(in.memory, in.solver, in.matrix) != CV_SUCCESS) {
    return false;
  }
  std::copy(x_.begin(), x_.end(), work_.begin());
  in.lawJacobian = LawJacobian(work_.data());
  if (in.lawJacobian && CVodeSetJacFn(in.memory, SensitivityCallbacks::Jacobian) != CV_SUCCESS) {
    return false;
  }
  in.ns = static_cast<int>(parameters_.size());
  std::vector<double> scales;
  if (in.ns > 0) {
    in.yS = N_VCloneVectorArray(in.ns, in.y);
    if (in.yS == nullptr) return false;
    for (int j = 0; j < in.ns; ++j) {
      const std::size_t q = static_cast<std::size_t>(j);
      std::copy(s_[q].begin() + 1, s_[q].begin() + n + 1, N_VGetArrayPointer(in.yS[j]));
      const double value = parameters_[q] != nullptr ? std::fabs(*parameters_[q]) : 0.0;
      scales.push_back(value > 0.0 ? value : 1.0);
    }
    if (CVodeSensInit(in.memory, in.ns, CV_STAGGERED, SensitivityCallbacks::SensitivityRhs, in.yS) !=
            CV_SUCCESS ||
        CVodeSetSensParams(in.memory, nullptr, scales.data(), nullptr) != CV_SUCCESS ||
        CVodeSensEEtolerances(in.memory) != CV_SUCCESS ||
        CVodeSetSensErrCon(in.memory, SUNTRUE) != CV_SUCCESS) {
      return false;
    }
  }
  double t = 0.0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const int flag = CVode(in.memory, times[k], in.y, &t, CV_NORMAL);
    if (in.fault) std::rethrow_exception(in.fault);
    if (flag < 0) return false;
    for (int p = 1; p <= n; ++p) x_[static_cast<std::size_t>(p)] = y[p - 1];
    if (in.ns > 0) {
      if (CVodeGetSens(in.memory, &t, in.yS) != CV_SUCCESS) return false;
      for (int j = 0; j < in.ns; ++j) {
        const double* sj = N_VGetArrayPointer(in.yS[j]);
        std::copy(sj, sj + n, s_[static_cast<std::size_t>(j)].begin() + 1);
      }
    }
    point(k + 1);
  }
  return true;
}

bool Sensitivities::SteadyState() {
  const EngineState& state = engine_.state;
  std::copy(state.ssAmounts.begin(), state.ssAmounts.begin() + nMetabolites_ + 1, x_.begin());
  const int nI = model_.nIndependent;
  // How the dependent amounts follow the independent ones: d x_d / d x_l.
  const int nD = nVariable_ - nI;
  Eigen::MatrixXd follow = Eigen::MatrixXd::Zero(nD, nI);
  std::copy(x_.begin(), x_.end(), work_.begin());
  equations_.DependentAmounts(work_.data());
  std::vector<double> base(work_);
  for (int l = 1; l <= nI; ++l) {
    work_[static_cast<std::size_t>(l)] = x_[static_cast<std::size_t>(l)] + 1.0;
    equations_.DependentAmounts(work_.data());
    for (int d = 0; d < nD; ++d) {
      const std::size_t p = static_cast<std::size_t>(nI + 1 + d);
      follow(d, l - 1) = work_[p] - base[p];
    }
    work_[static_cast<std::size_t>(l)] = x_[static_cast<std::size_t>(l)];
  }
  // The reduced Jacobian dg_i/du_l: the laws' own, or the differences the
  // steady state has just taken.
  Eigen::MatrixXd reduced(nI, nI);
  std::copy(x_.begin(), x_.end(), work_.begin());
  if (LawJacobian(work_.data())) {
    for (int i = 1; i <= nI; ++i) {
      for (int l = 1; l <= nI; ++l) {
        double sum = jacobian_[static_cast<std::size_t>(i)][l];
        for (int d = 0; d < nD; ++d) sum += jacobian_[static_cast<std::size_t>(i)][nI + 1 + d] * follow(d, l - 1);
        reduced(i - 1, l - 1) = sum;
      }
    }
  } else {
    for (int i = 1; i <= nI; ++i) {
      for (int l = 1; l <= nI; ++l) reduced(i - 1, l - 1) = state.jacobian[l][i];
    }
  }
  if (!reduced.allFinite()) return false;
  Eigen::PartialPivLU<Eigen::MatrixXd> lu;
  if (nI > 0) {
    lu.compute(reduced);
    if (!(lu.rcond() >= kSingularCondition)) return false;
  }
  std::vector<double> plusPoint(x_.size()), minusPoint(x_.size());
  for (std::size_t j = 0; j < parameters_.size(); ++j) {
    std::vector<double>& s = s_[j];
    std::fill(s.begin(), s.end(), 0.0);
    if (parameters_[j] == nullptr) continue;
    bool central = true;
    const double h = Step(j, central);
    const double at = *parameters_[j];
    // g and the dependent and fixed amounts with the quantity moved, the
    // independent amounts kept.
    const auto evaluate = [&](double delta, std::vector<double>& amounts, std::vector<double>& f) {
      std::copy(x_.begin(), x_.end(), amounts.begin());
      Move(j, delta, amounts.data());
      const double moved = *parameters_[j] - at;
      equations_.DependentAmounts(amounts.data());
      equations_.Derivs(amounts.data(), f.data());
      // The fixed amounts stay as moved; the totals go back.
      std::vector<double> fixed(amounts.begin() + nVariable_ + 1, amounts.end());
      Restore(j, amounts.data());
      std::copy(fixed.begin(), fixed.end(), amounts.begin() + nVariable_ + 1);
      return moved;
    };
    const double up = evaluate(h, plusPoint, plus_);
    double down = 0.0;
    if (central) {
      down = evaluate(-h, minusPoint, minus_);
    } else {
      std::copy(x_.begin(), x_.end(), minusPoint.begin());
      equations_.Derivs(minusPoint.data(), minus_.data());
    }
    const double span = up - down;
    Eigen::VectorXd dg(nI);
    for (int i = 1; i <= nI; ++i) dg(i - 1) = (plus_[static_cast<std::size_t>(i)] - minus_[static_cast<std::size_t>(i)]) / span;
    Eigen::VectorXd du = nI > 0 ? Eigen::VectorXd(-lu.solve(dg)) : Eigen::VectorXd(0);
    for (int l = 1; l <= nI; ++l) s[static_cast<std::size_t>(l)] = du(l - 1);
    for (int p = nI + 1; p <= nMetabolites_; ++p) {
      const std::size_t q = static_cast<std::size_t>(p);
      double value = (plusPoint[q] - minusPoint[q]) / span;
      if (p <= nVariable_) {
        for (int l = 1; l <= nI; ++l) value += follow(p - nI - 1, l - 1) * du(l - 1);
      }
      s[q] = value;
    }
    if (!std::all_of(s.begin() + 1, s.end(), [](double v) { return std::isfinite(v); })) {
      return false;
    }
  }
  return true;
}

double Sensitivities::Concentration(int metabolite) const {
  const int p = model_.metabolitePosition[static_cast<std::size_t>(metabolite)] + 1;
  return x_[static_cast<std::size_t>(p)] / equations_.Volume(p);
}

double Sensitivities::ConcentrationDerivative(int metabolite, std::size_t j) const {
  const int p = model_.metabolitePosition[static_cast<std::size_t>(metabolite)] + 1;
  return s_[j][static_cast<std::size_t>(p)] / equations_.Volume(p);
}

double Sensitivities::Flux(int step) {
  return equations_.StepRate(x_.data(), model_.stepPosition[static_cast<std::size_t>(step)] + 1);
}

double Sensitivities::FluxDerivative(int step, std::size_t j) {
  if (parameters_[j] == nullptr) return 0.0;
  const int position = model_.stepPosition[static_cast<std::size_t>(step)] + 1;
  // Along the amounts' derivative, with the quantity moved.
  bool central = true;
  const double h = Step(j, central);
  const double at = *parameters_[j];
  const auto rate = [&](double delta) {
    std::copy(x_.begin(), x_.end(), work_.begin());
    Move(j, delta, work_.data());
    const double moved = *parameters_[j] - at;
    for (int p = 1; p <= nVariable_; ++p) {
      const std::size_t q = static_cast<std::size_t>(p);
      work_[q] = x_[q] + moved * s_[j][q];
    }
    const double value = equations_.StepRate(work_.data(), position);
    Restore(j, work_.data());
    return std::pair(value, moved);
  };
  const auto [up, upStep] = rate(h);
  if (!central) return (up - Flux(step)) / upStep;
  const auto [down, downStep] = rate(-h);
  return (up - down) / (upStep - downStep);
}

}  // namespace vireon
