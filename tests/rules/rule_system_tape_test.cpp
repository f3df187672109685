// The rules' compiled programs against their trees: random rule sets over
// every operator and function of the rules' language, rateOf included,
// evaluated both ways at random points (special values among them) must
// leave every quantity, volume, amount, kinetic constant and derivative
// the same to the last bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/structural_analysis.h"
#include "rules/rule_system.h"
#include "support/kinetic_models.h"
#include "support/model_builder.h"

namespace vireon {
namespace {

// The bits of a value; every NaN counts as one, since which operand's NaN
// an operation passes on is the platform's choice, not the expression's.
std::uint64_t Bits(double value) {
  return std::isnan(value) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(value);
}

// Random expression texts of the rules' language over the names given.
class RuleGenerator {
 public:
  explicit RuleGenerator(unsigned seed) : random_(seed) {}

  std::string Expression(const std::vector<std::string>& names, int depth) {
    if (depth <= 0 || Pick(5) == 0) return Leaf(names);
    const int d = depth - 1;
    switch (Pick(8)) {
      case 0:
      case 1: {
        static const char* kOperators[] = {"+", "-", "*", "/", "^"};
        return "(" + Expression(names, d) + kOperators[Pick(5)] + Expression(names, d) + ")";
      }
      case 2: {
        static const char* kFunctions[] = {"-", "+", "log", "log10", "exp", "sin", "cos"};
        return std::string(kFunctions[Pick(7)]) + "(" + Expression(names, d) + ")";
      }
      case 3: {
        static const char* kUnary[] = {"not",  "floor", "ceiling", "factorial", "abs",
                                       "asin", "acos",  "atan",    "sinh",      "cosh",
                                       "tanh", "asinh", "acosh",   "atanh"};
        return std::string(kUnary[Pick(14)]) + "(" + Expression(names, d) + ")";
      }
      case 4: {
        static const char* kBinary[] = {"lt", "gt", "leq", "geq", "eq", "neq", "quotient", "rem"};
        return std::string(kBinary[Pick(8)]) + "(" + Expression(names, d) + "," +
               Expression(names, d) + ")";
      }
      case 5: {
        static const char* kMany[] = {"and", "or", "xor", "max", "min"};
        return std::string(kMany[Pick(5)]) + "(" + Arguments(names, d, 1 + Pick(4)) + ")";
      }
      case 6:
        return "piecewise(" + Arguments(names, d, 1 + Pick(5)) + ")";
      default:
        return "(" + Expression(names, d) + "*" + Expression(names, d) + "+" +
               Expression(names, d) + ")";
    }
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  std::string Leaf(const std::vector<std::string>& names) {
    static const char* kNumbers[] = {"0", "1", "2.5", "0.5", "3"};
    if (Pick(3) == 0) return kNumbers[Pick(5)];
    return names[static_cast<std::size_t>(Pick(static_cast<int>(names.size())))];
  }

  std::string Arguments(const std::vector<std::string>& names, int depth, int count) {
    std::string text = Expression(names, depth);
    for (int i = 1; i < count; ++i) text += "," + Expression(names, depth);
    return text;
  }

  std::mt19937 random_;
};

Rule MakeRule(RuleKind kind, RuleTargetKind target, std::string name, std::string expression,
              std::string constant = {}) {
  return Rule{kind, RuleTarget{target, std::move(name), std::move(constant)},
              std::move(expression)};
}

// F -> A -> B in "cell", F fixed, mass action; quantities k, V, a, b, c, d.
Model BaseModel() {
  Model model = test::BuildModel({{"R1", "A -> B"}, {"R2", "F -> A"}}, {"F"});
  model.compartments[0].name = "cell";
  test::UseKinetics(model, "R1", "Mass action (irreversible)", {1.0});
  test::UseKinetics(model, "R2", "Mass action (irreversible)", {1.0});
  model.globalQuantities = {{"k", 2.0}, {"V", 3.0}, {"a", 0.0},
                            {"b", 0.0}, {"c", 0.0}, {"d", 0.0}};
  StructuralAnalysis(model);
  return model;
}

// Rules that read each other, listed in a shuffled order: assignments a
// and b, R1's constant, rate rules on V, on F's concentration and perhaps
// on the volume, and the late c and d' that read the rates of A and V.
Model RandomRuleModel(unsigned seed, bool& growingVolume) {
  RuleGenerator generator(seed);
  Model model = BaseModel();
  std::vector<std::string> base = {"A", "B", "F", "V", "cell", "time", "avogadro"};
  growingVolume = generator.Pick(2) == 0;
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), base.begin(), base.end());
    return more;
  };
  std::vector<Rule> rules = {
      MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "a",
               generator.Expression(base, 4)),
      MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "b",
               generator.Expression(with({"a", "a"}), 4)),
      MakeRule(RuleKind::kAssignment, RuleTargetKind::kKineticConstant, "R1",
               generator.Expression(with({"a", "b"}), 3), "k"),
      MakeRule(RuleKind::kRate, RuleTargetKind::kGlobalQuantity, "V",
               generator.Expression(with({"a"}), 3)),
      MakeRule(RuleKind::kRate, RuleTargetKind::kMetabolite, "F",
               generator.Expression(with({"b"}), 3)),
      MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "c",
               "rateOf(A)*" + generator.Expression(with({"a", "b", "rateOf(V)", "rateOf(A)"}), 3)),
      MakeRule(RuleKind::kRate, RuleTargetKind::kGlobalQuantity, "d",
               generator.Expression(with({"c", "rateOf(V)", "rateOf(A)", "rateOf(F)"}), 3)),
  };
  if (growingVolume) {
    rules.push_back(MakeRule(RuleKind::kRate, RuleTargetKind::kCompartmentVolume, "cell",
                             generator.Expression(with({"a", "rateOf(V)"}), 3)));
  }
  for (std::size_t i = rules.size(); i > 1; --i) {
    std::swap(rules[i - 1], rules[static_cast<std::size_t>(generator.Pick(static_cast<int>(i)))]);
  }
  model.rules = rules;
  return model;
}

// One rule system over its own copy of the model, and the arrays its
// quantities live in.
struct Evaluation {
  Model model;
  std::unique_ptr<RuleSystem> rules;
  std::vector<double> amounts, quantities, volumes, derivatives;

  explicit Evaluation(const Model& original) : model(original) {
    std::string problem;
    rules = RuleSystem::Build(model, problem);
  }

  // The rules at a point: the rate targets set, the assignments, then
  // with the amounts' rates given the late rules and the derivatives.
  void At(double time, const std::vector<double>& targets, const std::vector<double>& rates) {
    const RuleQuantities q{time, amounts.data(), quantities.data(), volumes.data()};
    for (int r = 0; r < rules->rateCount(); ++r) {
      rules->SetRateTarget(r, targets[static_cast<std::size_t>(r)], q, model);
    }
    rules->EvaluateAssignments(q, model);
    RuleQuantities withRates = q;
    withRates.amountRates = rates.data();
    rules->EvaluateLateAssignments(withRates, model);
    derivatives.assign(static_cast<std::size_t>(rules->rateCount()), 0.0);
    rules->Derivatives(withRates, derivatives.data());
  }
};

void ExpectSameBits(const std::vector<double>& tape, const std::vector<double>& tree,
                    const char* what, const std::string& context) {
  ASSERT_EQ(tape.size(), tree.size());
  for (std::size_t i = 0; i < tape.size(); ++i) {
    ASSERT_EQ(Bits(tape[i]), Bits(tree[i]))
        << what << "[" << i << "] tape " << tape[i] << " tree " << tree[i] << "\n" << context;
  }
}

std::string Describe(const Model& model) {
  std::string text;
  for (const Rule& rule : model.rules) text += rule.target.name + ": " + rule.expression + "\n";
  return text;
}

TEST(RuleSystemTape, RandomRuleSetsGiveTheTreesValuesBitForBit) {
  constexpr unsigned kSeeds = 300;
  constexpr int kTrials = 6;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-3.0, 3.0);
  const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e300, -1e-300};
  auto draw = [&] { return random() % 4 == 0 ? special[random() % 7] : uniform(random); };
  unsigned built = 0;
  for (unsigned seed = 0; seed < kSeeds; ++seed) {
    bool growingVolume = false;
    const Model model = RandomRuleModel(seed, growingVolume);
    Evaluation tape(model), tree(model);
    if (tape.rules == nullptr) continue;  // a set the rules' check refuses
    ++built;
    tree.rules->SetUseTape(false);
    // Every list runs as its program: the changing assignments, the late
    // rules and the rate rules.
    ASSERT_TRUE(tape.rules->AllCompiled()) << Describe(model);
    ASSERT_GE(tape.rules->CompiledProgramCount(), 2) << Describe(model);
    const std::size_t nAmounts = static_cast<std::size_t>(model.nMetabolites()) + 1;
    for (int trial = 0; trial < kTrials; ++trial) {
      std::vector<double> amounts(nAmounts), rates(nAmounts), quantities(6), volumes(1);
      std::vector<double> targets(static_cast<std::size_t>(tape.rules->rateCount()));
      for (std::vector<double>* values : {&amounts, &rates, &quantities, &volumes, &targets}) {
        for (double& value : *values) value = draw();
      }
      const double time = std::fabs(draw());
      for (Evaluation* e : {&tape, &tree}) {
        e->amounts = amounts;
        e->quantities = quantities;
        e->volumes = volumes;
        e->At(time, targets, rates);
      }
      const std::string context = Describe(model);
      ExpectSameBits(tape.amounts, tree.amounts, "amount", context);
      ExpectSameBits(tape.quantities, tree.quantities, "quantity", context);
      ExpectSameBits(tape.volumes, tree.volumes, "volume", context);
      ExpectSameBits(tape.derivatives, tree.derivatives, "derivative", context);
      ExpectSameBits(tape.model.steps[0].constants, tree.model.steps[0].constants, "constant",
                     context);
    }
  }
  // Most sets pass the rules' check: the comparison is not empty.
  EXPECT_GT(built, kSeeds * 9 / 10);
}

TEST(RuleSystemTape, FaultsFlowOnAsTheTreesGiveThem) {
  const char* expressions[] = {
      "A/0",         "-A/0",           "0/0*V",           "log(-V)",        "log(0*A)",
      "(0*A)^(-1)",  "(-V)^0.5",       "piecewise(A,lt(V,0))", "acosh(0*A)", "atanh(1+0*A)",
      "factorial(-1+0*A)", "rem(A,0)", "quotient(A,0*V)", "exp(1000*V*A)", "asin(2+A)",
      "max(0/0, A)", "min(A, 0/0)",    "and(0/0)",        "xor(A,0/0,1)",   "rateOf(A)/0",
  };
  int faults = 0;
  for (const char* fault : expressions) {
    // Read with the time, the rule changes during a time course.
    const std::string expression = "(" + std::string(fault) + ")+0*time";
    Model model = BaseModel();
    model.rules = {
        MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "a", expression),
        MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "b", "a*2"),
        MakeRule(RuleKind::kRate, RuleTargetKind::kGlobalQuantity, "d", expression)};
    Evaluation tape(model), tree(model);
    ASSERT_NE(tape.rules, nullptr) << expression;
    tree.rules->SetUseTape(false);
    EXPECT_TRUE(tape.rules->AllCompiled()) << expression;
    EXPECT_GE(tape.rules->CompiledProgramCount(), 2) << expression;
    for (Evaluation* e : {&tape, &tree}) {
      e->amounts = {0.0, 1.5, 0.5, 2.0};
      e->quantities = {2.0, 3.0, 0.0, 0.0, 0.0, 0.0};
      e->volumes = {1.0};
      e->At(0.5, {0.25}, {0.0, -0.75, 0.75, 0.0});
    }
    ExpectSameBits(tape.quantities, tree.quantities, "quantity", expression);
    ExpectSameBits(tape.derivatives, tree.derivatives, "derivative", expression);
    if (!std::isfinite(tape.quantities[3])) ++faults;
  }
  // The faults are there to be reported, as the trees leave them (a NaN
  // that max, and or xor pass over is not one).
  EXPECT_GE(faults, 15);
}

TEST(RuleSystemTape, ARuleReadsTheValueAnEarlierRuleSetAndNotTheStoredOne) {
  // b reads a, which a rule listed after it sets; the values stored before
  // the evaluation are stale and must not be read.
  Model model = BaseModel();
  model.rules = {MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "b", "a+a*A"),
                 MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "a", "time*3")};
  Evaluation tape(model);
  ASSERT_NE(tape.rules, nullptr);
  EXPECT_EQ(tape.rules->CompiledProgramCount(), 1);
  tape.amounts = {0.0, 2.0, 2.0, 2.0};
  tape.quantities = {2.0, 3.0, 100.0, 100.0, 0.0, 0.0};
  tape.volumes = {1.0};
  tape.At(2.0, {}, {0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(tape.quantities[2], 6.0);
  EXPECT_EQ(tape.quantities[3], 18.0);
}

TEST(RuleSystemTape, RulesWithADelayKeepTheirTrees) {
  Model model = BaseModel();
  model.rules = {MakeRule(RuleKind::kAssignment, RuleTargetKind::kGlobalQuantity, "a",
                          "delay(A, 1)"),
                 MakeRule(RuleKind::kRate, RuleTargetKind::kGlobalQuantity, "d", "a*2")};
  Evaluation tape(model);
  ASSERT_NE(tape.rules, nullptr);
  // The assignments hold a delay; the rate rule alone is compiled.
  EXPECT_EQ(tape.rules->CompiledProgramCount(), 1);
  EXPECT_FALSE(tape.rules->AllCompiled());
}

TEST(RuleSystemTape, ARateRuleThatReadsItsOwnRateIsRefused) {
  // b' reads A's rate, which reads the growth of the volume, which reads
  // b's rate: evaluated, it would never end.
  Model model = BaseModel();
  model.rules = {MakeRule(RuleKind::kRate, RuleTargetKind::kGlobalQuantity, "b", "rateOf(A)"),
                 MakeRule(RuleKind::kRate, RuleTargetKind::kCompartmentVolume, "cell",
                          "0.01+rateOf(b)")};
  const std::string problem = RuleSystem::Problem(model);
  EXPECT_NE(problem.find("reads its own rate of change"), std::string::npos) << problem;
  model.rules[1].expression = "0.01+rateOf(d)";
  EXPECT_EQ(RuleSystem::Problem(model), "");
}

}  // namespace
}  // namespace vireon
