/*
 * Turns the text of a joint model into the linear map that ties the parameters of a unit's
 * conditions to the fitted coefficients theta. ParseModelSpec reads one ParamSpec per parameter
 * from the text, WithChanges lays one spec over another, and BuildUnitModel checks a spec against
 * a job and its conditions and fills the map, the coefficient names and one Model per condition.
 * OrderByNesting compares two such maps to tell which model is the special case of the other. The
 * rank check and the nesting check rest on the same Gram-Schmidt routine.
 */
#include "study/joint_spec.h"

#include <cmath>
#include <cstdlib>

#include "fit/simplex.h"

namespace kelvora::study {

namespace {

// The order matters: position k here is also the index into the params of ModelSpec and Model and
// into the map, so the literals 2 and 3 below mean gamma and lambda.
const char* const kNames[4] = {"alpha", "beta", "gamma", "lambda"};

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The entry with blanks only where they separate two values: "alpha = [1 1; 0  1]" becomes
// "alpha=[1 1;0 1]".
std::string Canonical(const std::string& s) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto isPunctuation = [](char c) { return std::string("=~+,;[]()").find(c) != std::string::npos; };
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (isBlank(c)) {
      blank = true;
      continue;
    }
    // A run of blanks is held back until the next character shows whether it separates two values;
    // next to punctuation, or at either end, it is dropped.
    if (blank && !out.empty() && !isPunctuation(out.back()) && !isPunctuation(c)) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Splits at `separators` outside brackets and parentheses.
std::vector<std::string> SplitOutside(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts(1);
  // Starts with one part, so empty text gives one empty part, not none. The depth keeps "alpha=[1,
  // 1], beta=free" at two parts: the comma inside the brackets does not split.
  int depth = 0;
  for (char c : text) {
    if (c == '[' || c == '(') depth++;
    if (c == ']' || c == ')') depth--;
    if (depth == 0 && separators.find(c) != std::string::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The whole text must be one finite number: "0.5x" leaves characters unread, and "inf" and "nan"
// are parsed by strtod but then refused. value may be overwritten even on false.
bool ReadNumber(const std::string& text, double* value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(t.c_str(), &end);
  return *end == '\0' && std::isfinite(*value);
}

int ParameterIndex(const std::string& name) {
  for (int k = 0; k < 4; k++)
    if (Lower(name) == kNames[k]) return k;
  return -1;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// "fixed(0.01)", "fixed(speed=0.01, accuracy=0.02)": the list inside the parentheses.
bool ReadFixedValues(const std::string& entry, const std::string& inside, ParamSpec* spec,
                     std::string* error) {
  // A value without a condition is stored under an empty label, which BuildUnitModel applies to
  // conditions without a value of their own. Empty parentheses give one empty part, which is no
  // number, so "fixed()" is an error.
  for (const std::string& part : SplitOutside(inside, ",")) {
    const size_t eq = part.find('=');
    std::string label = eq == std::string::npos ? "" : Trim(part.substr(0, eq));
    double value;
    if (!ReadNumber(eq == std::string::npos ? part : part.substr(eq + 1), &value) ||
        (eq != std::string::npos && label.empty())) {
      *error = Quoted(entry) + ": a fixed value is a number, or a condition and a number (" +
               "fixed(0.01) or fixed(speed=0.01, accuracy=0.02))";
      return false;
    }
    spec->values.emplace_back(std::move(label), value);
  }
  return true;
}

// "[1 1 0 0; 0 0 1 1]": rows separated by ';', numbers by blanks or commas.
bool ReadMatrix(const std::string& entry, const std::string& inside, ParamSpec* spec,
                std::string* error) {
  for (const std::string& row : SplitOutside(inside, ";")) {
    std::vector<double> values;
    std::string token;
    for (char c : row + " ") {
      if (c == ' ' || c == ',' || c == '\t') {
        if (token.empty()) continue;
        double v;
        if (!ReadNumber(token, &v)) {
          *error = Quoted(entry) + ": " + Quoted(token) + " in the model matrix is not a number";
          return false;
        }
        values.push_back(v);
        token.clear();
      } else {
        token += c;
      }
    }
    // An accepted matrix therefore has at least one row, no empty rows and a single width, on
    // which BuildUnitModel relies when it reads matrix[0].
    if (values.empty() || (!spec->matrix.empty() && values.size() != spec->matrix[0].size())) {
      *error = Quoted(entry) + ": the rows of a model matrix must hold the same number of values";
      return false;
    }
    spec->matrix.push_back(std::move(values));
  }
  return true;
}

bool ReadEntry(const std::string& entry, ModelSpec* spec, bool given[4], std::string* error) {
  // The first = or ~ ends the name, so a later one, as in "alpha=fixed(A=0.01)", belongs to the
  // value. With neither, the whole entry is taken as the name and is refused further down.
  const size_t at = entry.find_first_of("=~");
  const std::string name = Trim(entry.substr(0, at));
  const int k = ParameterIndex(name);
  if (k < 0) {
    *error = "unknown parameter " + Quoted(name) + " in " + Quoted(entry) +
             ": the parameters are alpha, beta, gamma and lambda";
    return false;
  }
  if (given[k]) {
    *error = std::string(kNames[k]) + " is given twice (" + Quoted(spec->params[k].text) +
             " and " + Quoted(entry) + ")";
    return false;
  }
  given[k] = true;
  ParamSpec p;
  p.text = Canonical(entry);
  const std::string value = at == std::string::npos ? "" : Trim(entry.substr(at + 1));
  const std::string word = Lower(value);
  bool ok = at != std::string::npos;
  if (ok && entry[at] == '~') {
    p.kind = ParamKind::kCovariates;
    for (const std::string& column : SplitOutside(value, "+")) {
      p.covariates.push_back(Trim(column));
      ok = ok && !p.covariates.back().empty();
    }
  } else if (word == "free") {
    p.kind = ParamKind::kFree;
  } else if (word == "shared") {
    p.kind = ParamKind::kShared;
  } else if (word == "fixed") {
    p.kind = ParamKind::kFixed;
  } else if (word.rfind("fixed(", 0) == 0 && word.back() == ')') {
    p.kind = ParamKind::kFixed;
    // Cuts "fixed(" (6 characters) and the closing parenthesis: "fixed(0.01)" has 11, so 4 are
    // taken from position 6, "0.01". The cut is made from value, not word, so condition labels
    // keep their case.
    if (!ReadFixedValues(entry, value.substr(6, value.size() - 7), &p, error)) return false;
  } else if (!value.empty() && value.front() == '[' && value.back() == ']') {
    p.kind = ParamKind::kMatrix;
    if (!ReadMatrix(entry, value.substr(1, value.size() - 2), &p, error)) return false;
  } else {
    ok = false;
  }
  if (!ok) {
    *error = Quoted(entry) + ": a parameter is free, shared, fixed, fixed(values), a model " +
             "matrix [...] or ~ numeric columns (alpha~contrast)";
    return false;
  }
  spec->params[k] = std::move(p);
  return true;
}

using Vectors = std::vector<std::vector<double>>;

// v less its projection on the orthonormal `basis`, and the squared length of what is left.
double Residual(const Vectors& basis, std::vector<double>* v) {
  for (const std::vector<double>& e : basis) {
    double dot = 0;
    for (size_t i = 0; i < v->size(); i++) dot += (*v)[i] * e[i];
    for (size_t i = 0; i < v->size(); i++) (*v)[i] -= dot * e[i];
  }
  double rest = 0;
  for (double x : *v) rest += x * x;
  return rest;
}

double SquaredLength(const std::vector<double>& v) {
  double size = 0;
  for (double x : v) size += x * x;
  return size;
}

// An orthonormal basis of the span of `columns` (Gram-Schmidt); a column within rounding of
// the span of those before it adds nothing.
Vectors Basis(const Vectors& columns) {
  Vectors basis;
  for (std::vector<double> v : columns) {
    const double size = SquaredLength(v);
    const double rest = Residual(basis, &v);
    // Compares squared lengths: 1e-20 is a ratio of 1e-10 in length. The floor of 1 also drops a
    // column of zeros, and the negated test a NaN. For (1, 1) and (2, 2) the second leaves nothing
    // beyond rounding, so the basis has one vector.
    if (!(rest > 1e-20 * std::fmax(1.0, size))) continue;
    for (double& x : v) x /= std::sqrt(rest);
    basis.push_back(std::move(v));
  }
  return basis;
}

// The columns (each one value per condition) are linearly independent.
bool FullRank(const Vectors& columns) { return Basis(columns).size() == columns.size(); }

// v lies, within rounding, in the span of `columns`.
bool InSpan(const Vectors& columns, std::vector<double> v) {
  // The size is taken before Residual shrinks v. With no columns the span holds only zero, so v
  // must itself be zero within the tolerance; that is how two fixed values are compared.
  const double size = SquaredLength(v);
  return Residual(Basis(columns), &v) <= 1e-18 * std::fmax(1.0, size);
}

// How many coefficients of theta a parameter takes.
uint16_t ThetaCount(const ParamSpec& p, uint16_t conditions) {
  switch (p.kind) {
    case ParamKind::kFree: return conditions;
    case ParamKind::kShared: return 1;
    case ParamKind::kMatrix: return static_cast<uint16_t>(p.matrix.size());
    case ParamKind::kCovariates: return static_cast<uint16_t>(1 + p.covariates.size());
    default: return 0;
  }
}

std::string ConditionList(const std::vector<ConditionInfo>& conditions) {
  std::string out;
  for (const ConditionInfo& c : conditions) out += (out.empty() ? "" : ", ") + c.label;
  return out;
}

}  // namespace

bool ParseModelSpec(const std::string& text, ModelSpec* spec, std::string* error) {
  std::string uncommented;
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    // The line break itself is kept, so a comment still ends its entry.
    if (c == '\n') comment = false;
    if (!comment) uncommented += c;
  }
  *spec = ModelSpec{};
  bool given[4] = {false, false, false, false};
  for (const std::string& part : SplitOutside(uncommented, ",\n")) {
    const std::string entry = Trim(part);
    if (!entry.empty() && !ReadEntry(entry, spec, given, error)) return false;
  }
  return true;
}

// A parameter is replaced as a whole: its values, matrix or covariates are not merged with those
// of base. kDefault marks a parameter that the changes leave out.
ModelSpec WithChanges(const ModelSpec& base, const ModelSpec& changes) {
  ModelSpec out = base;
  for (int k = 0; k < 4; k++)
    if (changes.params[k].kind != ParamKind::kDefault) out.params[k] = changes.params[k];
  return out;
}

// Settles and checks the kind of each parameter, counts theta, fills the map, then derives the
// Models and names. The checks come first since later steps index by what they guarantee, such as
// one matrix column per condition. A failure while the map is filled leaves out part filled, so it
// is of use only on true.
bool BuildUnitModel(const ModelSpec& spec, const Model& job,
                    const std::vector<ConditionInfo>& conditions, const std::string& unit,
                    UnitModel* out, std::string* error) {
  const uint16_t C = static_cast<uint16_t>(conditions.size());
  const std::string where = unit.empty() ? "" : " of unit " + unit;
  ParamSpec params[4];
  for (int k = 0; k < 4; k++) {
    params[k] = spec.params[k];
    ParamSpec& p = params[k];
    if (k == 2 && job.lambdaEqualsGamma) {
      if (p.kind != ParamKind::kDefault) {
        *error = Quoted(p.text) + ": gamma is tied to lambda (#lambda_equals_gamma): give lambda";
        return false;
      }
      continue;
    }
    if (p.kind == ParamKind::kDefault) {
      // Alpha and beta default to free; gamma and lambda follow the job, free if it fits them and
      // fixed if not. The text is filled in too, as it becomes part of the model's name.
      p.kind = k < 2 || job.params[k].free ? ParamKind::kFree : ParamKind::kFixed;
      p.text = std::string(kNames[k]) + (p.kind == ParamKind::kFree ? "=free" : "=fixed");
    }
    if (!job.params[k].free && p.kind != ParamKind::kFixed) {
      *error = Quoted(p.text) + ": the job fixes " + kNames[k] +
               " (by #fix_" + kNames[k] + (k == 2 ? " or #n_intervals" : "") +
               "): a fixed parameter can only be fixed";
      return false;
    }
    if (p.kind == ParamKind::kFixed && p.values.empty() && job.params[k].free) {
      *error = Quoted(p.text) + " needs a value: the job fits " + kNames[k] + " (" + kNames[k] +
               "=fixed(0.01), " + kNames[k] + "=fixed(A=0.01, B=0.02) by condition, or #fix_" +
               kNames[k] + ")";
      return false;
    }
    if (p.kind == ParamKind::kMatrix && p.matrix[0].size() != C) {
      *error = "the model matrix of " + std::string(kNames[k]) + " has " +
               std::to_string(p.matrix[0].size()) + " columns, but " +
               (unit.empty() ? "the study" : "unit " + unit) + " has " + std::to_string(C) +
               " conditions (" + ConditionList(conditions) + "): one column per condition";
      return false;
    }
    for (const auto& [label, value] : p.values) {
      bool known = label.empty();
      for (const ConditionInfo& c : conditions) known = known || c.label == label;
      if (!known) {
        *error = Quoted(p.text) + " names the condition " + Quoted(label) + ", which" +
                 (where.empty() ? " the study" : where) + " does not have (" +
                 ConditionList(conditions) + ")";
        return false;
      }
    }
  }

  UnitModel& u = *out;
  u = UnitModel{};
  uint16_t nTheta = 0;
  for (int k = 0; k < 4; k++) {
    const ParamSpec& p = params[k];
    if (k == 2 && job.lambdaEqualsGamma) continue;
    nTheta += ThetaCount(p, C);
  }
  if (nTheta == 0) {
    *error = "the joint model fixes every parameter: there is nothing to fit";
    return false;
  }
  if (nTheta > kSimplexMaxParams) {
    *error = "the joint model" + where + " has " + std::to_string(nTheta) +
             " parameters; a joint fit takes at most " + std::to_string(kSimplexMaxParams);
    return false;
  }
  // In condition c, parameter k is Offset(c, k) plus the sum of Weight(c, k, t) times theta[t].
  // Fixed parameters use offsets alone; the other kinds use weights.
  u.map = ParameterMap(C, nTheta);
  // First theta of the current parameter. With 2 conditions, a free alpha takes 0 and 1 and a
  // shared beta takes 2.
  uint16_t j = 0;
  for (int k = 0; k < 4; k++) {
    const ParamSpec& p = params[k];
    const std::string name = kNames[k];
    if (k == 2 && job.lambdaEqualsGamma) continue;
    switch (p.kind) {
      case ParamKind::kFree:
        for (uint16_t c = 0; c < C; c++) {
          u.map.Weight(c, k, j + c) = 1;
          u.thetaNames.push_back(name + "[" + conditions[c].label + "]");
        }
        break;
      case ParamKind::kShared:
        for (uint16_t c = 0; c < C; c++) u.map.Weight(c, k, j) = 1;
        u.thetaNames.push_back(name);
        break;
      case ParamKind::kFixed:
        for (uint16_t c = 0; c < C; c++) {
          double value = job.params[k].value;
          // Starts true when the list is empty, which keeps the job's value. Otherwise the first
          // unlabelled value applies, and a labelled one overrides it: "fixed(0.01, B=0.02)" gives
          // A 0.01 and B 0.02.
          bool found = p.values.empty();
          for (const auto& [label, v] : p.values)
            if (label.empty() && !found) value = v, found = true;
          for (const auto& [label, v] : p.values)
            if (label == conditions[c].label) value = v, found = true;
          if (!found) {
            *error = Quoted(p.text) + " gives no value for the condition " +
                     Quoted(conditions[c].label) + where;
            return false;
          }
          u.map.Offset(c, k) = value;
        }
        break;
      case ParamKind::kMatrix: {
        std::vector<std::vector<double>> columns(p.matrix.begin(), p.matrix.end());
        if (!FullRank(columns)) {
          *error = "the rows of the model matrix of " + name +
                   " are linearly dependent: its coefficients cannot be told apart";
          return false;
        }
        for (size_t r = 0; r < p.matrix.size(); r++) {
          for (uint16_t c = 0; c < C; c++) u.map.Weight(c, k, j + r) = p.matrix[r][c];
          u.thetaNames.push_back(name + "[" + std::to_string(r + 1) + "]");
        }
        break;
      }
      case ParamKind::kCovariates: {
        std::vector<std::vector<double>> columns(1, std::vector<double>(C, 1.0));
        u.thetaNames.push_back(name + "[(intercept)]");
        for (const std::string& covariate : p.covariates) {
          std::vector<double> values;
          for (const ConditionInfo& c : conditions) values.push_back(c.covariates.at(covariate));
          columns.push_back(values);
          u.thetaNames.push_back(name + "[" + covariate + "]");
        }
        // Fails, for example, when a covariate is 5 in every condition, as it is then 5 times the
        // intercept, or when there are more columns than conditions.
        if (!FullRank(columns)) {
          *error = Quoted(p.text) + " cannot be fitted" + (unit.empty() ? "" : " in unit " + unit) +
                   ": across its " + std::to_string(C) +
                   " conditions the columns take too few distinct values";
          return false;
        }
        for (size_t r = 0; r < columns.size(); r++)
          for (uint16_t c = 0; c < C; c++) u.map.Weight(c, k, j + r) = columns[r][c];
        break;
      }
      case ParamKind::kDefault:
        break;
    }
    j += ThetaCount(p, C);
  }
  // Done after the loop because lambda comes after gamma there. Gamma shares lambda's weights and
  // so has no theta of its own.
  if (job.lambdaEqualsGamma)
    for (uint16_t c = 0; c < C; c++) {
      u.map.Offset(c, 2) = u.map.Offset(c, 3);
      for (uint16_t t = 0; t < nTheta; t++) u.map.Weight(c, 2, t) = u.map.Weight(c, 3, t);
    }

  for (uint16_t c = 0; c < C; c++) {
    Model m = job;
    for (int k = 0; k < 4; k++) {
      bool moved = false;
      for (uint16_t t = 0; t < nTheta; t++) moved = moved || u.map.Weight(c, k, t) != 0;
      // Without a nonzero weight in this condition the parameter is constant here, so the Model
      // gets its offset as a fixed value; one that was already fixed only has its value replaced.
      if (!moved && m.params[k].free) FixParam(&m, static_cast<int16_t>(k), u.map.Offset(c, k));
      else if (!moved) m.params[k].value = u.map.Offset(c, k);
    }
    u.models.push_back(m);
  }
  for (int k = 0; k < 4; k++) {
    const ParamKind kind = params[k].kind;
    u.words[k] = k == 2 && job.lambdaEqualsGamma ? u.words[3]
                 : kind == ParamKind::kFree   ? "free"
                 : kind == ParamKind::kShared ? "shared"
                 : kind == ParamKind::kFixed  ? "fixed"
                                              : "modelled";
    const std::string entry = k == 2 && job.lambdaEqualsGamma ? "gamma=lambda" : params[k].text;
    u.name += (k == 0 ? "" : ",") + entry;
  }
  // The loop above reached gamma before lambda's word was set, so it is copied here.
  if (job.lambdaEqualsGamma) u.words[2] = u.words[3];
  return true;
}

namespace {

// The values of parameter k across the conditions that `inner` allows lie among those
// `outer` allows.
bool Within(const ParameterMap& inner, const ParameterMap& outer, int k) {
  auto columns = [k](const ParameterMap& m) {
    std::vector<std::vector<double>> out;
    for (uint16_t j = 0; j < m.nTheta; j++) {
      std::vector<double> column(m.conditions);
      bool moves = false;
      for (uint16_t c = 0; c < m.conditions; c++) {
        column[c] = m.Weight(c, k, j);
        moves = moves || column[c] != 0;
      }
      if (moves) out.push_back(std::move(column));
    }
    return out;
  };
  // The values of a map form an offset plus a span, so inner fits in outer when the difference of
  // offsets and each inner column lie in the outer span. Shared, (1, 1), lies in the span of free,
  // (1, 0) and (0, 1), but not the reverse. Fixed at 0.01 and fixed at 0.02 fail both ways, since
  // neither has columns to make up the difference.
  const std::vector<std::vector<double>> span = columns(outer);
  std::vector<double> shift(inner.conditions);
  for (uint16_t c = 0; c < inner.conditions; c++)
    shift[c] = inner.Offset(c, k) - outer.Offset(c, k);
  if (!InSpan(span, shift)) return false;
  for (const std::vector<double>& column : columns(inner))
    if (!InSpan(span, column)) return false;
  return true;
}

}  // namespace

// Every parameter must nest, and in the same direction. With alpha=shared in a and alpha=free in
// b, the rest equal and at least 2 conditions, a is the lesser. aIsLesser is set only on success.
bool OrderByNesting(const UnitModel& a, const UnitModel& b, bool* aIsLesser, std::string* error) {
  bool aWithin = true, bWithin = true;
  int aFreer = -1, bFreer = -1;
  for (int k = 0; k < 4; k++) {
    const bool ab = Within(a.map, b.map, k), ba = Within(b.map, a.map, k);
    if (!ab && !ba) {
      *error = "the models do not nest: neither " + Quoted(a.name) + " nor " + Quoted(b.name) +
               " allows every value of " + kNames[k] + " that the other allows";
      return false;
    }
    // Here a allows values that b does not. The first such parameter in each direction is
    // remembered for the message; where neither model is within the other, both indexes have been
    // set.
    if (!ab && aFreer < 0) aFreer = k;
    if (!ba && bFreer < 0) bFreer = k;
    aWithin = aWithin && ab;
    bWithin = bWithin && ba;
  }
  if (aWithin && bWithin) {
    *error = "the models " + Quoted(a.name) + " and " + Quoted(b.name) +
             " are the same: there is nothing to compare";
    return false;
  }
  if (!aWithin && !bWithin) {
    *error = "the models do not nest: " + std::string(kNames[aFreer]) + " is freer in " +
             Quoted(a.name) + ", " + kNames[bFreer] + " in " + Quoted(b.name);
    return false;
  }
  *aIsLesser = aWithin;
  return true;
}

}  // namespace kelvora::study
