#include "engine/reduced_jacobian_klu.h"

#include <vector>

#include "engine/engine.h"
#include "engine/lsoda.h"
#include "engine/model_equations.h"
#include "engine/sparsity.h"

namespace vireon {

bool ReducedJacobianKlu::Choose(const Engine& engine) {
  chosen_ = false;
  n_ = engine.model.nIndependent;
  if (engine.settings.solver.sparseFactorisation == 0 || !engine.equations.useSparsity() ||
      n_ < Lsoda::kKluMinimumSize) {
    return false;
  }
  const SparsityPattern& pattern = engine.equations.reducedStructure().pattern();
  const double entries = static_cast<double>(pattern.rows.size()) + n_;
  chosen_ = pattern.nColumns == n_ &&
            entries <= Lsoda::kKluMaximumDensity * static_cast<double>(n_) * n_ &&
            klu_.Analyze(pattern, n_);
  return chosen_;
}

template <bool kTransposed>
bool ReducedJacobianKlu::FactorDense(const Matrix<double>& matrix) {
  if (!chosen_) return false;
  auto at = [&](int i, int j) { return kTransposed ? matrix[j][i] : matrix[i][j]; };
  // Every entry of the matrix must lie on the structure: KLU factors only
  // those, and a structure that missed one would give another matrix's
  // factors. Column by column, the entries of the structure are taken and
  // the others checked to be zero.
  const int* columnStart = klu_.columnStart();
  const int* rows = klu_.rows();
  double* entries = klu_.entries();
  for (int j = 1; j <= n_; ++j) {
    int next = 1;
    for (int e = columnStart[j - 1]; e < columnStart[j]; ++e) {
      const int i = rows[e] + 1;
      for (; next < i; ++next) {
        if (at(next, j) != 0.0) return false;
      }
      entries[e] = at(i, j);
      next = i + 1;
    }
    for (; next <= n_; ++next) {
      if (at(next, j) != 0.0) return false;
    }
  }
  return klu_.FactorEntries();
}

bool ReducedJacobianKlu::Factor(const Matrix<double>& m) { return FactorDense<false>(m); }

bool ReducedJacobianKlu::FactorTransposed(const Matrix<double>& jacobian) {
  return FactorDense<true>(jacobian);
}

bool ReducedJacobianKlu::FactorAlongNonZeros(const Matrix<double>& m) {
  if (!chosen_) return false;
  std::vector<std::vector<int>> columnRows(static_cast<std::size_t>(n_) + 1);
  std::size_t entries = 0;
  for (int i = 1; i <= n_; ++i) {
    const double* row = m[i];
    for (int j = 1; j <= n_; ++j) {
      if (row[j] != 0.0) {
        columnRows[static_cast<std::size_t>(j)].push_back(i);
        ++entries;
      }
    }
  }
  const double counted = static_cast<double>(entries) + n_;
  if (!(counted <= Lsoda::kKluMaximumDensity * static_cast<double>(n_) * n_) ||
      !klu_.Analyze(SparsityPattern::FromColumns(n_, columnRows), n_)) {
    return false;
  }
  return Factor(m);
}

bool ReducedJacobianKlu::FactorLaws(ModelEquations& equations, const double* x) {
  return chosen_ &&
         equations.SparseReducedLawJacobian(x, klu_.columnStart(), klu_.rows(), klu_.entries()) &&
         klu_.FactorEntries();
}

}  // namespace vireon
