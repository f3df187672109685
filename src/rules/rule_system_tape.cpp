// The rules evaluated during a time course as compiled programs.
//
// Each list (the changing assignment rules, the late ones, the rate
// rules) becomes one program of the rate laws' instruction set, compiled
// from the rules' trees in the list's order:
//  1. every symbol becomes the load the tree's reading of it makes: a
//     global quantity, a volume, an amount and the time from the arrays of
//     the call's RuleQuantities (slots), a concentration the rules keep by
//     its address, a named constant as its number;
//  2. a target that a rule of the list sets is read by the rules after it
//     from the rule's own register, the value the tree would have stored
//     and read back; before it, from where it lives, as the tree reads it;
//  3. rateOf(x) is the expression of x's rate rule compiled in place (with
//     the values known at that point), 0 for a quantity nothing changes,
//     and for a metabolite the steps change its amount's rate over its
//     volume, less the dilution, exactly as RateOf computes them;
//  4. the values are stored into their targets after the pass, in the
//     list's order, by the same Write as the trees' evaluation.
// Every operation is the one the tree applies to the same operands, so the
// values agree bit for bit, faults (a division by zero, a logarithm of a
// negative number) included: they flow on as the same infinite or
// undefined values. A list that holds a delay, or nests rateOf deeper than
// any sound model does, keeps its trees.

#include <limits>

#include "kinetics/expression.h"
#include "rules/rule_system.h"

namespace vireon {

namespace {

// The arrays a program reads, as the slots of its tape.
enum RuleSlot : int { kAmountsSlot, kQuantitiesSlot, kVolumesSlot, kTimeSlot, kAmountRatesSlot };

// Deeper than this a chain of rateOf through rate rules is left to the
// trees (no model needs it: a rate rule's expression read by another's).
constexpr int kMaxRateNesting = 64;

}  // namespace

class RuleCompiler {
 public:
  RuleCompiler(const RuleSystem& system, LawTape& tape, std::size_t nQuantities,
               std::size_t nCompartments, std::size_t nMetabolites, bool withRates)
      : system_(system),
        tape_(tape),
        quantity_(nQuantities, -1),
        volume_(nCompartments, -1),
        concentration_(nMetabolites, -1),
        withRates_(withRates) {}

  // The register of an expression's value, as RuleSystem::Evaluate gives it.
  int Expression(const RuleExpression& expression) {
    if (expression.nodes.empty()) return tape_.Number(0.0);
    const TapeLeaf leaf = [this, &expression](const ExpressionNode& node) {
      if (node.index < 0 || static_cast<std::size_t>(node.index) >= expression.symbols.size()) {
        return tape_.Number(0.0);
      }
      return Symbol(expression.symbols[static_cast<std::size_t>(node.index)]);
    };
    const int reg = tape_.CompileTree(expression.nodes, expression.nodes[0].left, leaf);
    if (reg < 0) {
      failed_ = true;
      return tape_.Number(0.0);
    }
    return reg;
  }

  // From here on, the target reads the register's value.
  void Forward(const RuleSystem::BoundTarget& target, int reg) {
    const auto i = static_cast<std::size_t>(target.index);
    switch (target.kind) {
      case RuleTargetKind::kGlobalQuantity:
        quantity_[i] = reg;
        break;
      case RuleTargetKind::kCompartmentVolume:
        volume_[i] = reg;
        break;
      case RuleTargetKind::kMetabolite:
        concentration_[i] = reg;
        break;
      case RuleTargetKind::kKineticConstant:
      case RuleTargetKind::kStoichiometry:
        // No expression reads these.
        break;
    }
  }

  bool failed() const { return failed_; }
  bool readsRates() const { return readsRates_; }
  bool withoutRates() const { return withoutRates_; }

 private:
  int Quantity(std::size_t q) {
    return quantity_[q] >= 0 ? quantity_[q] : tape_.Slot(kQuantitiesSlot, static_cast<int>(q));
  }
  int Volume(std::size_t c) {
    return volume_[c] >= 0 ? volume_[c] : tape_.Slot(kVolumesSlot, static_cast<int>(c));
  }

  int Symbol(const RuleSymbol& symbol) {
    const auto s = static_cast<std::size_t>(symbol.index);
    if (symbol.rate) return Rate(symbol);
    switch (symbol.kind) {
      case RuleSymbol::Kind::kMetabolite: {
        if (system_.ruleSet_[s]) {
          return concentration_[s] >= 0 ? concentration_[s]
                                        : tape_.Parameter(system_.concentration_.data() + s);
        }
        const int amount = tape_.Slot(kAmountsSlot, system_.position_[s]);
        return tape_.Emit(TapeOp::kDivide, amount,
                          Volume(static_cast<std::size_t>(system_.compartment_[s])));
      }
      case RuleSymbol::Kind::kCompartmentVolume:
        return Volume(s);
      case RuleSymbol::Kind::kGlobalQuantity:
        return Quantity(s);
      case RuleSymbol::Kind::kTime:
        return tape_.Slot(kTimeSlot, 0);
      case RuleSymbol::Kind::kConstant:
        return tape_.Number(symbol.value);
    }
    return tape_.Number(0.0);
  }

  // RuleSystem::RateOf, instruction for instruction.
  int Rate(const RuleSymbol& symbol) {
    const int rate = system_.RateRuleOf(symbol);
    if (rate >= 0) return Nested(system_.rates_[static_cast<std::size_t>(rate)].expression);
    if (symbol.kind != RuleSymbol::Kind::kMetabolite || !system_.ChangedBySteps(symbol.index)) {
      return tape_.Number(0.0);
    }
    if (!withRates_) {
      withoutRates_ = true;
      return tape_.Number(std::numeric_limits<double>::quiet_NaN());
    }
    readsRates_ = true;
    const auto m = static_cast<std::size_t>(symbol.index);
    const int p = system_.position_[m];
    const auto c = static_cast<std::size_t>(system_.compartment_[m]);
    const int volume = Volume(c);
    int value = tape_.Emit(TapeOp::kDivide, tape_.Slot(kAmountRatesSlot, p), volume);
    // d(n/V)/dt = n'/V - (n/V) V'/V.
    if (system_.volumeRate_[c] >= 0) {
      const int growth =
          Nested(system_.rates_[static_cast<std::size_t>(system_.volumeRate_[c])].expression);
      int dilution = tape_.Emit(TapeOp::kDivide, tape_.Slot(kAmountsSlot, p), volume);
      dilution = tape_.Emit(TapeOp::kMultiply, dilution, growth);
      dilution = tape_.Emit(TapeOp::kDivide, dilution, volume);
      value = tape_.Emit(TapeOp::kSubtract, value, dilution);
    }
    return value;
  }

  int Nested(const RuleExpression& expression) {
    if (depth_ >= kMaxRateNesting) {
      failed_ = true;
      return tape_.Number(0.0);
    }
    ++depth_;
    const int reg = Expression(expression);
    --depth_;
    return reg;
  }

  const RuleSystem& system_;
  LawTape& tape_;
  // By quantity, compartment and metabolite: the register a rule of the
  // list set it in, or -1.
  std::vector<int> quantity_, volume_, concentration_;
  bool withRates_;
  bool failed_ = false;
  bool readsRates_ = false;
  bool withoutRates_ = false;
  int depth_ = 0;
};

void RuleSystem::CompilePrograms() {
  const std::size_t nQuantities = quantityRate_.size();
  const std::size_t nCompartments = volumeRate_.size();
  const std::size_t nMetabolites = position_.size();
  // forward: the list's rules store as they go, and later ones read it.
  const auto compile = [&](const std::vector<BoundRule>& rules, bool forward, bool withRates,
                           RuleProgram& program) {
    program = RuleProgram{};
    if (rules.empty()) return;
    RuleCompiler compiler(*this, program.tape, nQuantities, nCompartments, nMetabolites, withRates);
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const int reg = compiler.Expression(rules[r].expression);
      if (compiler.failed()) break;
      program.tape.AddOutput(static_cast<int>(r), reg);
      if (forward) compiler.Forward(rules[r].target, reg);
    }
    if (compiler.failed()) {
      program = RuleProgram{};
      return;
    }
    program.results.assign(rules.size(), 0.0);
    program.readsRates = compiler.readsRates();
    program.withoutRates = compiler.withoutRates();
    program.compiled = true;
  };
  compile(assignments_, /*forward=*/true, /*withRates=*/false, assignmentProgram_);
  compile(late_, /*forward=*/true, /*withRates=*/true, lateProgram_);
  compile(rates_, /*forward=*/false, /*withRates=*/true, derivativeProgram_);
}

void RuleSystem::RunProgram(RuleProgram& program, const RuleQuantities& q) {
  LawTape& tape = program.tape;
  tape.SetSlot(kAmountsSlot, q.amounts);
  tape.SetSlot(kQuantitiesSlot, q.quantities);
  tape.SetSlot(kVolumesSlot, q.volumes);
  tape.SetSlot(kTimeSlot, &q.time);
  tape.SetSlot(kAmountRatesSlot, q.amountRates);
  tape.Evaluate(nullptr, program.results.data());
}

int RuleSystem::CompiledProgramCount() const {
  int count = 0;
  for (const RuleProgram* program : {&assignmentProgram_, &lateProgram_, &derivativeProgram_}) {
    count += program->compiled ? 1 : 0;
  }
  return count;
}

}  // namespace vireon

namespace vireon {

bool RuleSystem::AllCompiled() const {
  return (assignments_.empty() || assignmentProgram_.compiled) &&
         (late_.empty() || lateProgram_.compiled) && (rates_.empty() || derivativeProgram_.compiled);
}

}  // namespace vireon
