// The full output of a 999-run bootstrap job on the self-test data, fixed to the last bit.
// Every output and every workspace result is printed with %.17g (which round-trips a double
// exactly, -0 included) and compared with tests/data/golden_job_999.txt. Any change to the
// arithmetic, the order of operations or the random stream shows up here.
//
// When the change is intended, the test writes what it got to golden_job_999.actual in the
// test temporary directory (it names the path in its failure message); review the difference
// and copy that file over the data file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

const char kGoldenJob[] =
    "#shape Weibull\n#n_intervals 2\n#runs 999\n#random_seed 20261223\n#verbose false\n"
    "#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n#write_sens_params sens\n"
    "#write_in_region inr\n#write_fisher fi\n#write_cov cov\n#write_ldot ld\n";

// One array as text: its name, its dimensions and its values row by row.
struct Entry {
  std::string name;
  std::string dims;                      // "999x4"
  std::vector<std::vector<std::string>> rows;
};

std::string Number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

void Render(const std::string& name, const mxArray* a, std::vector<Entry>& out) {
  if (a == nullptr) {
    out.push_back({name, "null", {}});
    return;
  }
  if (mxIsStruct(a)) {
    for (const std::string& field : embedded::fieldNames(a))
      Render(name + "." + field, mxGetField(a, 0, field.c_str()), out);
    return;
  }
  Entry e{name, "", {}};
  const std::vector<size_t> d = embedded::dims(a);
  for (size_t i = 0; i < d.size(); i++) e.dims += (i ? "x" : "") + std::to_string(d[i]);
  if (mxIsChar(a)) {
    e.rows.push_back({"'" + embedded::text(a) + "'"});
    out.push_back(e);
    return;
  }
  // Rows are the first dimension; everything after it is laid out along the line.
  const std::vector<double> v = embedded::values(a);
  const size_t rows = d.empty() ? 0 : d[0];
  const size_t columns = rows == 0 ? 0 : v.size() / rows;
  for (size_t r = 0; r < rows; r++) {
    std::vector<std::string> line;
    for (size_t c = 0; c < columns; c++) line.push_back(Number(v[r + c * rows]));
    e.rows.push_back(line);
  }
  out.push_back(e);
}

std::vector<Entry> RenderJob(const embedded::CallResult& r) {
  std::vector<Entry> out;
  for (size_t i = 0; i < r.outputs.size(); i++)
    Render("output" + std::to_string(i + 1), r.outputs[i], out);
  for (const std::string& name : embedded::variableNames())
    Render(name, embedded::variable(name), out);
  return out;
}

std::string ToText(const std::vector<Entry>& entries) {
  std::ostringstream s;
  s << "# kelvora golden job: self-test data, Weibull 2AFC, 999 runs, seed 20261223\n";
  for (const Entry& e : entries) {
    s << "@ " << e.name << " " << e.dims << "\n";
    for (const auto& row : e.rows) {
      for (size_t c = 0; c < row.size(); c++) s << (c ? " " : "") << row[c];
      s << "\n";
    }
  }
  return s.str();
}

std::vector<Entry> Parse(std::istream& in) {
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("@ ", 0) == 0) {
      std::istringstream header(line.substr(2));
      Entry e;
      header >> e.name >> e.dims;
      entries.push_back(e);
      continue;
    }
    if (entries.empty()) continue;
    if (line[0] == '\'') {
      entries.back().rows.push_back({line});
      continue;
    }
    std::istringstream values(line);
    std::vector<std::string> row;
    for (std::string v; values >> v;) row.push_back(v);
    entries.back().rows.push_back(row);
  }
  return entries;
}

std::filesystem::path GoldenPath() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" /
         "golden_job_999.txt";
}

// Refits run on any number of threads: the results are those of one thread, to the bit.
class GoldenJob : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoldenJob, ReproducesEveryBitOfItsOutput) {
  embedded::CallResult r = Job(std::string(kGoldenJob) + GetParam(), 5);
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_TRUE(r.warnings.empty()) << r.warnings.front();
  const std::vector<Entry> actual = RenderJob(r);
  embedded::clearWorkspace();

  const std::filesystem::path dump =
      std::filesystem::path(::testing::TempDir()) / "golden_job_999.actual";
  std::ifstream file(GoldenPath());
  if (!file.good()) {
    std::ofstream(dump) << ToText(actual);
    FAIL() << "cannot read " << GoldenPath() << "; this run's output is in " << dump;
  }
  const std::vector<Entry> expected = Parse(file);

  // Differences are listed up to a limit; the rest would only repeat the story.
  int reported = 0;
  auto differ = [&](const std::string& what) {
    if (++reported <= 20) ADD_FAILURE() << what;
  };
  std::vector<std::string> expectedNames, actualNames;
  for (const Entry& e : expected) expectedNames.push_back(e.name);
  for (const Entry& e : actual) actualNames.push_back(e.name);
  EXPECT_EQ(actualNames, expectedNames) << "the set of results changed";

  for (const Entry& want : expected) {
    auto got = std::find_if(actual.begin(), actual.end(),
                            [&](const Entry& e) { return e.name == want.name; });
    if (got == actual.end()) continue;
    if (got->dims != want.dims) {
      differ(want.name + ": dimensions " + got->dims + ", expected " + want.dims);
      continue;
    }
    for (size_t row = 0; row < want.rows.size(); row++)
      for (size_t c = 0; c < want.rows[row].size(); c++)
        if (got->rows[row][c] != want.rows[row][c])
          differ(want.name + "(" + std::to_string(row) + "," + std::to_string(c) +
                 "): " + got->rows[row][c] + ", expected " + want.rows[row][c]);
  }
  EXPECT_EQ(reported, 0) << "values differ from " << GoldenPath();

  if (reported > 0 || actualNames != expectedNames) {
    std::ofstream(dump) << ToText(actual);
    ADD_FAILURE() << "this run's output is in " << dump;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, GoldenJob,
                         ::testing::Values("", "#threads 1\n", "#threads 2\n", "#threads 3\n",
                                           "#threads 8\n"));

}  // namespace
}  // namespace kelvora::enginetest
