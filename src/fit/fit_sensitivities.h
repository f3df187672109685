#pragma once
// The derivatives of a simulation with respect to quantities of its model,
// for the fit's Jacobian, without simulating again at moved values:
// - a time course: the forward sensitivities s_j = dy/dp_j integrated with
//   the model by SUNDIALS CVODES, ds_j/dt = J s_j + dF/dp_j, from s_j(0) =
//   dy(0)/dp_j, with J the rate laws' own Jacobian (a directional
//   difference of F where the laws give none) and dF/dp_j a central
//   difference of F with the quantity moved; the sensitivities are under
//   the integrator's error control;
// - a steady state: the implicit-function derivative du/dp_j = -J⁻¹ dg/dp_j
//   of the independent amounts u at the steady state already found, with
//   the reduced Jacobian J from the rate laws and dg/dp_j by a central
//   difference; the dependent amounts follow through the conservation
//   relations.
//
// The quantities are kinetic constants and initial concentrations, given
// by where the model keeps them. Moving one re-derives what the engine
// derives from it: an initial concentration sets the starting amount of a
// variable metabolite, the amount of a fixed one (which the rate laws
// read) and the conservation totals. Models with rules, events or fast
// steps have neither path (SensitivitiesApply).
//
// A concentration's derivative is its amount's over the volume; a flux's
// a central difference of its rate along the amounts' derivative with the
// quantity moved.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "model/model.h"

namespace vireon {

// The most variable metabolites whose derivatives are taken here: the
// matrices are dense, so a larger model keeps the differences (whose
// simulations take the sparse methods).
inline constexpr int kMaxSensitivityVariables = 1000;

// Whether the derivatives of a run of this model can be had here: no
// rules, no events, no fast steps, from one to kMaxSensitivityVariables
// variable metabolites.
bool SensitivitiesApply(const Model& model);

// The amounts of a run and their derivatives with respect to the
// quantities, at one point (an output time, or the steady state).
class Sensitivities {
 public:
  // `parameters`: where the model keeps each quantity; a null one is a
  // quantity the run does not depend on (its derivatives are 0).
  Sensitivities(Engine& engine, std::vector<double*> parameters);
  ~Sensitivities();
  Sensitivities(const Sensitivities&) = delete;
  Sensitivities& operator=(const Sensitivities&) = delete;

  std::size_t size() const { return parameters_.size(); }

  // Integrates the engine's model from time 0 with the run's tolerances
  // and calls point(k) at time 0 (k = 0) and at each of `times` (k = 1 …,
  // increasing, after 0), where the readings below hold. False when the
  // integration fails (or a rate cannot be evaluated).
  bool TimeCourse(std::span<const double> times, const std::function<void(std::size_t)>& point);

  // The derivatives at the steady state in the engine state's ssAmounts,
  // which SteadyState has just found; false when the reduced Jacobian is
  // singular there.
  bool SteadyState();

  // Readings at the point: a metabolite's concentration and a step's rate
  // (by their indices in the model) and their derivatives by quantity j.
  double Concentration(int metabolite) const;
  double ConcentrationDerivative(int metabolite, std::size_t j) const;
  double Flux(int step);
  double FluxDerivative(int step, std::size_t j);

 private:
  struct Integration;
  friend struct SensitivityCallbacks;

  // Moves quantity j to its value + delta and re-derives the fixed amounts
  // in `amounts` (1-based, every position) and the conservation totals;
  // Restore puts everything back.
  void Move(std::size_t j, double delta, double* amounts);
  void Restore(std::size_t j, double* amounts);
  // The step of quantity j's central (or, near 0, forward) differences.
  double Step(std::size_t j, bool& central) const;
  // dF/dp_j at the amounts y (1-based, every position) into out (1-based,
  // variable positions).
  void ForcingDerivative(std::size_t j, const double* y, double* out);
  // The starting amounts' and the fixed amounts' derivatives into s_.
  void StartDerivatives();
  // The rate laws' Jacobian at y into jacobian_; false where they give none.
  bool LawJacobian(const double* y);

  Engine& engine_;
  Model& model_;
  ModelEquations& equations_;
  std::vector<double*> parameters_;
  std::vector<int> metaboliteOf_;  // by quantity: the metabolite whose initial value it is, or -1
  std::vector<int> stepOf_;        // by quantity: the step whose kinetic constant it is, or -1
  std::vector<std::vector<double>> columns_;  // by such quantity: its step's column of F, 1-based
  int nVariable_ = 0;
  int nMetabolites_ = 0;
  std::vector<double> x_;               // the amounts at the point, 1-based
  std::vector<std::vector<double>> s_;  // by quantity: d amount / d p_j, 1-based
  std::vector<double> saved_;           // Move's: the value, the fixed amounts, the totals
  std::vector<double> work_, plus_, minus_, point_, forcing_;
  std::vector<double> jacobianStore_;
  std::vector<double*> jacobian_;  // row pointers, 1-based
  std::unique_ptr<Integration> integration_;
};

}  // namespace vireon
