#pragma once
// KLU on the reduced Jacobian M(i, j) = dF_i/dx_j (1 <= i, j <=
// nIndependent) of the steady state: the Newton iteration's matrix and the
// control analysis's N e L. It is chosen by the rule LSODA's corrector
// follows, so that one model's methods decide all three: the model's
// methods ask for sparse factorisation, the engine's sparsity switch is on,
// the system has Lsoda::kKluMinimumSize unknowns or more, and its structure
// (the diagonal counted) fills at most Lsoda::kKluMaximumDensity of the
// matrix. Otherwise a caller takes the dense elimination, exactly as a
// model without these methods always has. KLU's pivots and rounding are its
// own, so its solutions differ from the dense path's in the last digits.
//
// Vectors are 1-based, as LuSolver has them.

#include "engine/klu_solver.h"
#include "model/matrix.h"

namespace vireon {

class Engine;
class ModelEquations;

class ReducedJacobianKlu {
 public:
  // Whether the rule chooses KLU for the engine's reduced system; the
  // structure is analysed here when it does.
  bool Choose(const Engine& engine);
  bool chosen() const { return chosen_; }

  // Factor M from a dense matrix: Factor from m[i][j] = M(i, j),
  // FactorTransposed from jacobian[j][i] = M(i, j), as ComputeJacobian
  // stores it (rows and columns 1 … n). False when KLU was not chosen, when
  // an entry outside the structure is not zero, or when M is singular or
  // not finite for KLU: the caller then factors the dense matrix itself,
  // which says whether it is singular as it always has.
  bool Factor(const Matrix<double>& m);
  bool FactorTransposed(const Matrix<double>& jacobian);
  // Factor m[i][j] (rows and columns 1 … n) along its own non-zeros, for
  // a matrix whose pattern is not the reduced structure (the control
  // analysis's, built from the elasticities). False
  // when KLU was not chosen, when m's non-zeros fill more of it than the
  // rule allows, or as Factor.
  bool FactorAlongNonZeros(const Matrix<double>& m);
  // Factor M from the rate laws' own derivatives at the amounts x
  // (ModelEquations::SparseReducedLawJacobian); false, as Factor, and
  // also when the laws cannot be differentiated.
  bool FactorLaws(ModelEquations& equations, const double* x);

  // Overwrites b with the solution of M·x = b, from the last factors.
  void Solve(double* b) const { klu_.Solve(b); }

 private:
  template <bool kTransposed>
  bool FactorDense(const Matrix<double>& matrix);

  KluSolver klu_;
  int n_ = 0;
  bool chosen_ = false;
};

}  // namespace vireon
