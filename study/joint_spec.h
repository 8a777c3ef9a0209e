// The specification of a joint model of a unit's conditions: one entry per parameter (alpha,
// beta, gamma, lambda), read from text such as
//
//   lambda=shared, beta=shared                 one value for all conditions
//   alpha=free                                 one value per condition (alpha's and beta's default)
//   lambda=fixed  lambda=fixed(0.01)  lambda=fixed(speed=0.01, accuracy=0.02)
//   alpha=[1 1 1 1; 0 0 1 1]                   a model matrix: alpha = theta . M (m x C)
//   alpha~contrast   alpha~contrast+size        a linear model over numeric columns
//
// and made into the parameter map of one unit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fit/joint_model.h"
#include "model/model.h"

namespace kelvora::study {

enum class ParamKind { kDefault, kFree, kShared, kFixed, kMatrix, kCovariates };

struct ParamSpec {
  ParamKind kind = ParamKind::kDefault;
  // fixed: (condition, value) pairs; an empty condition stands for every condition.
  std::vector<std::pair<std::string, double>> values;
  std::vector<std::vector<double>> matrix;  // rows: coefficients; columns: conditions
  std::vector<std::string> covariates;      // columns of the table
  std::string text;                         // the entry as written, e.g. "alpha~contrast"
};

struct ModelSpec {
  ParamSpec params[4];  // alpha, beta, gamma, lambda
};

// Entries are separated by commas outside brackets and parentheses, or by line breaks; a '#'
// starts a comment that runs to the end of its line. False with `error` naming the entry.
bool ParseModelSpec(const std::string& text, ModelSpec* spec, std::string* error);
// `changes` in place of the entries of `base` they give.
ModelSpec WithChanges(const ModelSpec& base, const ModelSpec& changes);

// One condition of a unit: its label (the values of the condition columns, joined by "/")
// and the value of every covariate column in it.
struct ConditionInfo {
  std::string label;
  std::map<std::string, double> covariates;
};

// The map of one unit under the job's model (which says what the defaults are), the
// conditions' own models (a parameter free where the map moves it, fixed at the map's value
// elsewhere) and a name for each theta ("alpha", "alpha[speed]", "alpha[contrast]",
// "alpha[2]"). `unit` names the unit in messages. False with `error` set.
struct UnitModel {
  ParameterMap map;
  std::vector<Model> models;
  std::vector<std::string> thetaNames;
  // Every parameter's entry, e.g. "alpha=free,beta=shared,gamma=fixed,lambda=shared".
  std::string name;
  std::string words[4];  // each parameter's: free, shared, fixed or modelled
};
bool BuildUnitModel(const ModelSpec& spec, const Model& job,
                    const std::vector<ConditionInfo>& conditions, const std::string& unit,
                    UnitModel* out, std::string* error);

// Which of two models of the same conditions lies within the other: each parameter's values
// across the conditions that the one allows are among those the other allows. False with
// `error` naming the parameter when neither does, or when they are the same model.
bool OrderByNesting(const UnitModel& a, const UnitModel& b, bool* aIsLesser, std::string* error);

}  // namespace kelvora::study
