/*
 * Supplies the fixed inputs of a test battery: a small data set of eight blocks, and a list of
 * inputs that are to be refused, each with the message text it should produce. The helpers in the
 * unnamed namespace build the messages that several rows share, so a change of wording is made in
 * one place. Other helpers make byte strings that would be awkward to write as literals. Both
 * public functions build their list on the first call and return a reference to that same list
 * afterwards.
 */
#include "battery_cases.h"

#include <cmath>

namespace kelvora::battery {

namespace {

// Each name comes with its own newline and tab, so the list can follow directly after the colon of
// a message. The order of the names and the white space between them are part of the expected
// text.
const std::string kShapes =
    "\n\tcumulative Gaussian\n\tGumbel\n\tlogistic\n\tWeibull\n\tlinear";

// `key` is the option as the message names it, without the leading #, and `text` is the value as
// the message repeats it. The two can differ from what the row feeds in: the row with a shape of
// 300 letters expects only the first 29 of them here.
std::string UnknownShape(const std::string& key, const std::string& text) {
  return "Unknown " + key + " \"" + text + "\" - recognized values are:" + kShapes;
}

// Serves options that take one of a few words, such as MATRIX_FORMAT and SLOPE_OPT. `words` has to
// start with its own newline and tab, as kPriorKinds does, because nothing is put between the
// colon and the list.
std::string Unrecognized(const std::string& what, const std::string& input,
                         const std::string& words) {
  return "Unrecognized " + what + " \"" + input + "\". Acceptable values are:" + words;
}

// Kept apart from kShapes because a prior takes a different set of words; the row with the unknown
// kind "bogus" expects the whole list after its message.
const std::string kPriorKinds = "\n\tnone\n\tflat\n\tcosine\n\tbeta\n\tGaussian\n\tfixed";

// `found` is given in capitals even where the row's input is in small letters: "#VERBOSE yes"
// expects "YES" and "#REFIT maybe" expects "MAYBE". An option with nothing after it expects an
// empty pair of quotes, so `found` may be empty.
std::string NotBoolean(const std::string& key, const std::string& found) {
  return "Batch file error:\n" + key + " must be \"TRUE\" (or 1) or \"FALSE\" (or 0) - found illegal entry \"" +
         found + "\"";
}

// `name` is the name as the message shows it, which is not always the text after the key. The
// bundle name "s = 1" is expected as "s = 1.est", with a member added, and "-a -t" is expected as
// "-t", the part left once the first switch is taken off.
std::string IllegalName(const std::string& name) {
  return "could not assign array '" + name + "': illegal name string";
}

// Messages are formatted into 255 bytes: a longer one arrives cut, terminator included.
std::string Cut(const std::string& message) { return message.substr(0, 254); }

// Bytes above 0x7f only: never white space, left alone by the case folding of names.
std::string HighBytes(int count) {
  std::string bytes;
  // The bytes run upward from 0x80, so a shorter string is a prefix of a longer one. The junk key
  // row depends on this: it feeds in HighBytes(40) and expects HighBytes(29), the same bytes cut
  // to 29. `count` must stay at 128 or less, since the byte after 0xFF would wrap to zero.
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(0x80 + i);
  return bytes;
}

std::string Junk() {
  std::string junk;
  // The bytes look random but are the same on every run: 7, 158, 53 and so on. Since 151 is odd,
  // the first 256 steps give every byte value exactly once, after which the sequence repeats, so
  // 300 bytes are sure to hold a NUL, line breaks and the # sign. The row that uses this text
  // expects the NUL to be what is reported, so a change to either constant or to the length can
  // change the expected message.
  for (int i = 0; i < 300; ++i) junk += static_cast<char>((i * 151 + 7) % 256);
  return junk;
}

}  // namespace

// The numbers are eight blocks of three, written one block after another: a stimulus value and
// then two counts. The counts of a block add up to 40 in the first four blocks and to 60 in the
// last four, as in 1.0, 20, 20 and 3.5, 52, 8. The stimulus values are not in ascending order, so
// code that uses them must not take them as sorted.
const std::vector<double>& SelfTestRows() {
  static const std::vector<double> rows = {1.0, 20, 20, 4.0, 40, 0, 6.0, 40, 0, 1.6, 23, 17,
                                           3.5, 52, 8,  1.8, 35, 25, 3.0, 49, 11, 2.5, 40, 20};
  // The list lives until the program ends, so callers may keep the reference. It is const and
  // shared by all of them.
  return rows;
}

// The list is built on the first call from the strings at the top of the file, which are
// themselves set up at run time. A call from the initializer of a global in another source file
// could come before that, so call this only once main has started. Later calls return the same
// list.
const std::vector<BadInput>& BadInputs() {
  using S = Source;
  // A name of 70 characters gives a message of 24 + 70 + 22 = 116 characters, well inside the
  // limit that Cut applies, so its row expects the message whole. Only the call that builds the
  // list makes use of this string and the next one.
  const std::string longName(70, 'v');
  // This name has 300 characters, so its message cannot fit and the row passes it through Cut. The
  // text before the name takes 24 characters, which leaves 254 - 24 = 230 for the name: the
  // expected message ends after the "a" and 229 of the "b"s, without the closing quote or the
  // words that follow it.
  const std::string hugeName = "a" + std::string(299, 'b');
  // A row holds a label, the source of the data, the preference text, the data numbers and two
  // expected messages. Only Matrix rows fill in the numbers, in blocks of three. Exactly one of
  // the two messages is filled in: the second for output names that cannot be assigned, the first
  // for everything else. A row should break one rule only, or an earlier check may answer first.
  // The row with the generating value 1.2 therefore gives eight values, one for each of eight
  // blocks, so that the range is at fault and not the count.
  static const std::vector<BadInput> inputs = {
      // Malformed numbers.
      {"word for a number", S::WithData, "#RUNS abc", {}, "Bad numeric format in entry #1 of RUNS", ""},
      {"# inside a list", S::WithData, "#CUTS 20 # 50", {}, "Bad numeric format in entry #2 of CUTS", ""},
      {"letter inside a list", S::WithData, "#GEN_PARAMS 1 2 x 4", {},
       "Bad numeric format in entry #3 of GEN_PARAMS", ""},
      {"two decimal points", S::WithData, "#ALPHA_LIMITS 1..2 3", {},
       "Bad numeric format in entry #1 of ALPHA_LIMITS", ""},
      {"dangling exponent", S::WithData, "#N_INTERVALS 2e", {},
       "Bad numeric format in entry #1 of N_INTERVALS", ""},
      {"word in the data entry", S::TextOnly, "#DATA 1 20 20 4 forty 0", {},
       "Bad numeric format in entry #5 of data matrix", ""},
      {"word in a data column", S::TextOnly, "#DATA_X 1 two 3\n#DATA_N 10 10 10", {},
       "Bad numeric format in entry #2 of DATA_X", ""},

      // Lists of the wrong length.
      {"three limits", S::WithData, "#ALPHA_LIMITS 1 2 3", {},
       "ALPHA_LIMITS should contain 2 numeric values", ""},
      {"one shift limit", S::WithData, "#SHIFT_LIMITS 1", {},
       "SHIFT_LIMITS should contain 2 numeric values", ""},
      {"three generating parameters", S::WithData, "#GEN_PARAMS 1 2 3", {},
       "GEN_PARAMS should contain 4 numeric values", ""},
      {"no generating values", S::WithData, "#GEN_VALUES\n#RUNS 2", {},
       "GEN_VALUES should contain between 1 and 4294967295 values", ""},
      {"two run counts", S::WithData, "#RUNS 1 2", {}, "RUNS should contain 1 numeric value", ""},
      {"empty run count", S::WithData, "#RUNS\n#VERBOSE false", {},
       "RUNS should contain 1 numeric value", ""},
      {"one adaptive limit", S::WithData, "#ADAPTIVE_LIMITS 1", {},
       "ADAPTIVE_LIMITS should contain 2 numeric values", ""},
      {"data entry not in threes", S::TextOnly, "#DATA 1 20 20 4 40", {},
       "if data are supplied as text, the matrix should have three columns", ""},
      {"data columns of different lengths", S::TextOnly,
       "#DATA_X 1 2 3\n#DATA_Y 0.5 0.7\n#DATA_N 10 10 10", {}, "lengths of DATA fields are mismatched",
       ""},
      {"generating values for two of eight blocks", S::WithData, "#GEN_VALUES 0.5 0.6\n#RUNS 3", {},
       "number of generating values must match number of stimulus values", ""},

      // Every option with a value out of its range.
      {"SHAPE", S::WithData, "#SHAPE logit", {}, UnknownShape("SHAPE", "logit"), ""},
      {"GEN_SHAPE", S::WithData, "#GEN_SHAPE probit", {}, UnknownShape("GEN_SHAPE", "probit"), ""},
      {"GEN_SHAPE without parameters", S::WithData, "#GEN_SHAPE weibull\n#RUNS 2", {},
       "a different shape has been given for the generating function\nbut generating parameters "
       "have not been specified",
       ""},
      {"GEN_PARAMS NaN", S::WithData, "#GEN_PARAMS 1 2 NaN 0", {},
       "GEN_PARAMS element #3 cannot be NaN", ""},
      {"GEN_PARAMS infinite", S::WithData, "#GEN_PARAMS 1 INF 0.5 0", {},
       "GEN_PARAMS element #2 must be finite", ""},
      {"GEN_VALUES above 1", S::WithData,
       "#GEN_VALUES 0.1 0.2 0.3 0.4 0.5 0.6 0.7 1.2\n#RUNS 2", {},
       "generating values must be between 0 and 1", ""},
      {"GEN_VALUES with GEN_PARAMS", S::WithData,
       "#GEN_PARAMS 3 1 0.5 0\n#GEN_VALUES 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5", {},
       "conflicting options: generating distribution has been specified both as a parameter set "
       "and as a set of expected values",
       ""},
      {"N_INTERVALS 0", S::WithData, "#N_INTERVALS 0", {}, "N_INTERVALS cannot be less than 1", ""},
      {"N_INTERVALS fraction", S::WithData, "#N_INTERVALS 2.5", {},
       "N_INTERVALS must be a whole number", ""},
      {"MAX_TAIL_DRIFT 0", S::WithData, "#MAX_TAIL_DRIFT 0", {},
       "MAX_TAIL_DRIFT cannot be <= 0.0: set to NaN or a value >= 1.0 to disable the prior", ""},
      {"X_AT_CHANCE NaN", S::WithData, "#X_AT_CHANCE NaN", {}, "X_AT_CHANCE cannot be NaN", ""},
      {"ALPHA_LIMITS NaN", S::WithData, "#ALPHA_LIMITS NaN 1", {}, "flat prior arguments cannot be NaN",
       ""},
      {"ALPHA_PRIOR unknown kind", S::WithData, "#ALPHA_PRIOR bogus 1 2", {},
       Unrecognized("ALPHA_PRIOR", "bogus", kPriorKinds), ""},
      {"BETA_PRIOR without a kind", S::WithData, "#BETA_PRIOR 1 2", {},
       "BETA_PRIOR: no functional form supplied", ""},
      {"GAMMA_PRIOR fixed at two values", S::WithData, "#GAMMA_PRIOR fixed 0.1 0.2", {},
       "GAMMA_PRIOR with option \"fixed\" should have 1 numeric argument", ""},
      {"LAMBDA_PRIOR Gaussian with sd < 0", S::WithData, "#LAMBDA_PRIOR gaussian 0 -1", {},
       "standard deviation of Gaussian prior cannot be <= 0", ""},
      {"LAMBDA_PRIOR beta with q = 0", S::WithData, "#LAMBDA_PRIOR beta 0 0.1 2 0", {},
       "beta prior arguments 3 and 4 must be positive", ""},
      {"SLOPE_PRIOR cosine infinite", S::WithData, "#SLOPE_PRIOR cosine 0 INF", {},
       "cosine prior arguments cannot be infinite", ""},
      {"flat prior with three numbers", S::WithData, "#BETA_PRIOR flat 1 2 3", {},
       "flat prior takes 2 numerical arguments - received 3", ""},
      {"ALPHA_LIMITS with ALPHA_PRIOR", S::WithData, "#ALPHA_LIMITS 1 2\n#ALPHA_PRIOR gaussian 1 1", {},
       "ALPHA_PRIOR: cannot use _PRIOR and _LIMITS simultaneously on the same parameter", ""},
      {"FIX_ALPHA infinite", S::WithData, "#FIX_ALPHA INF", {}, "FIX_ALPHA must be finite", ""},
      {"FIX_SHIFT with FIX_ALPHA", S::WithData, "#FIX_SHIFT 2\n#FIX_ALPHA 1", {},
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with FIX_ALPHA or FIX_BETA", ""},
      {"FIX_SLOPE with BETA_LIMITS", S::WithData, "#FIX_SLOPE 1\n#BETA_LIMITS 0 3", {},
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with ALPHA_PRIOR or BETA_PRIOR", ""},
      {"EST_GAMMA above 1", S::WithData, "#EST_GAMMA 1.5", {}, "EST_GAMMA cannot be greater than 1", ""},
      {"EST_LAMBDA negative", S::WithData, "#EST_LAMBDA -0.1", {}, "EST_LAMBDA cannot be less than 0",
       ""},
      {"MESH_RESOLUTION 4", S::WithData, "#MESH_RESOLUTION 4", {},
       "MESH_RESOLUTION cannot be less than 5", ""},
      {"MESH_RESOLUTION fraction", S::WithData, "#MESH_RESOLUTION 11.5", {},
       "MESH_RESOLUTION must be a whole number", ""},
      {"MESH_ITERATIONS 2", S::WithData, "#MESH_ITERATIONS 2", {},
       "MESH_ITERATIONS cannot be less than 3", ""},
      // Counts held in 16 bits refuse what would not fit.
      {"MESH_RESOLUTION 65536", S::WithData, "#MESH_RESOLUTION 65536", {},
       "MESH_RESOLUTION cannot be greater than 65535", ""},
      {"N_INTERVALS 65536", S::WithData, "#N_INTERVALS 65536", {},
       "N_INTERVALS cannot be greater than 65535", ""},
      {"RUNS negative", S::WithData, "#RUNS -1", {}, "RUNS cannot be less than 0", ""},
      {"RUNS infinite", S::WithData, "#RUNS INF", {}, "RUNS must be finite", ""},
      {"RANDOM_SEED 2^31", S::WithData, "#RANDOM_SEED 2147483648", {},
       "the user-supplied random seed overflowed the internal integer representation for random "
       "numbers",
       ""},
      {"RANDOM_SEED fraction", S::WithData, "#RANDOM_SEED 1.5", {},
       "RANDOM_SEED must be a whole number", ""},
      {"VERBOSE yes", S::WithData, "#VERBOSE yes", {}, NotBoolean("VERBOSE", "YES"), ""},
      {"COMPUTE_PARAMS 2", S::WithData, "#COMPUTE_PARAMS 2", {}, NotBoolean("COMPUTE_PARAMS", "2"), ""},
      {"COMPUTE_STATS TRUE with a fifth letter", S::WithData, "#COMPUTE_STATS truex", {},
       NotBoolean("COMPUTE_STATS", "TRUEX"), ""},
      {"LAMBDA_EQUALS_GAMMA empty", S::WithData, "#LAMBDA_EQUALS_GAMMA\n#RUNS 0", {},
       NotBoolean("LAMBDA_EQUALS_GAMMA", ""), ""},
      {"ADAPTIVE_METHOD", S::WithData, "#ADAPTIVE_METHOD staircase", {},
       "Adaptive procedures not implemented in this release", ""},
      {"ADAPTIVE_PARAMS", S::WithData, "#ADAPTIVE_PARAMS 1 2", {},
       "Adaptive procedures not implemented in this release", ""},
      {"SENS 17", S::WithData, "#SENS 17", {}, "SENS cannot be greater than 16", ""},
      {"SENS_COVERAGE 101", S::WithData, "#SENS_COVERAGE 101", {},
       "SENS_COVERAGE cannot be greater than 100", ""},
      {"SLOPE_OPT", S::WithData, "#SLOPE_OPT sqrt x", {},
       Unrecognized("SLOPE_OPT", "sqrt x", "\n\tlinear x\n\tlog x"), ""},
      {"CUTS above 100", S::WithData, "#CUTS 50 101", {}, "CUTS cannot be greater than 100", ""},
      {"CONF negative", S::WithData, "#CONF -1 0.5", {}, "CONF cannot be less than 0", ""},
      {"CONF NaN among others", S::WithData, "#CONF NaN 0.5", {}, "CONF cannot be NaN", ""},
      {"REFIT maybe", S::WithData, "#REFIT maybe", {}, NotBoolean("REFIT", "MAYBE"), ""},
      {"REFIT without parameters", S::WithData, "#REFIT true\n#COMPUTE_PARAMS false", {},
       "cannot use the REFIT option when COMPUTE_PARAMS is disabled", ""},
      {"REFIT with a generating distribution", S::WithData, "#RUNS 5\n#GEN_PARAMS 3 1 0.5 0\n#REFIT true",
       {},
       "cannot use the REFIT option when a custom generating distribution is specified via the "
       "GEN_... options",
       ""},
      {"MATRIX_FORMAT abbreviated", S::WithData, "#MATRIX_FORMAT XR", {},
       Unrecognized("MATRIX_FORMAT", "XR", "\n\tXYN\n\tXRW\n\tXRN"), ""},
      {"DO_BOOTSTRAP_T 3", S::WithData, "#DO_BOOTSTRAP_T 3", {}, NotBoolean("DO_BOOTSTRAP_T", "3"), ""},
      {"WRITE_FORMAT of 13 characters", S::WithData, "#WRITE_FORMAT %123456789.1lg", {},
       "WRITE_FORMAT cannot be more than 12 characters", ""},

      // Unknown keys.
      {"extra letter on a key", S::WithData, "#SHAPES logistic", {}, "Unrecognized option \"SHAPES\"", ""},
      {"output key with a foreign suffix", S::WithData, "#WRITE_ST_DERIV d", {},
       "Unrecognized option \"WRITE_ST_DERIV\"", ""},
      {"key without a value", S::WithData, "#runs 0\n#bogus", {}, "Unrecognized option \"BOGUS\"", ""},
      {"binary junk as a key", S::WithData, "#" + HighBytes(40) + " 1", {},
       "Unrecognized option \"" + HighBytes(29) + "\"", ""},

      // Duplicate output keys (the key walk alone would take the last one).
      {"output key twice", S::WithData, "#WRITE_COV a\n#WRITE_COV b", {},
       "multiple occurences of #WRITE_COV in batch file", ""},
      {"bundle key twice, in two cases", S::WithData, "#write_pa a\n#WRITE_PA b", {},
       "multiple occurences of #WRITE_PA in batch file", ""},

      // Over-long names and values.
      {"key of 40 characters", S::WithData, "#ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN 1", {},
       "Unrecognized option \"ABCDEFGHIJKLMNOPQRSTUVWXYZABC\"", ""},
      {"shape of 300 characters", S::WithData, "#SHAPE " + std::string(300, 'q'), {},
       UnknownShape("SHAPE", std::string(29, 'q')), ""},
      // The kind word ends after 29 characters; the rest of it is read as the first number.
      {"prior kind of 40 characters", S::WithData, "#ALPHA_PRIOR " + std::string(40, 'g') + " 1 2", {},
       "Bad numeric format in entry #1 of ALPHA_PRIOR", ""},
      {"output name of 70 characters", S::WithData, "#WRITE_COV " + longName, {}, "",
       IllegalName(longName)},
      {"output name of 300 characters", S::WithData, "#WRITE_COV " + hugeName, {}, "",
       Cut(IllegalName(hugeName))},
      {"300 characters where a number belongs", S::WithData, "#RUNS " + std::string(300, '9') + "x",
       {}, "Bad numeric format in entry #1 of RUNS", ""},

      // Output names that are not assignable, or that carry host code: refused before anything
      // is evaluated, and the variable of the same name keeps its value.
      {"host code after a name", S::WithData, "#write_pa_est x; disp(1)", {}, "",
       IllegalName("x; disp(1)")},
      {"host code that would leave a variable", S::WithData, "#write_pa_est x; kelvora_owned = 1",
       {}, "", IllegalName("x; kelvora_owned = 1")},
      {"quote and a system call", S::WithData, "#write_th_est a'); system('touch kelvora_owned", {}, "",
       IllegalName("a'); system('touch kelvora_owned")},
      {"name starting with a digit", S::WithData, "#write_pa_est 1abc", {}, "", IllegalName("1abc")},
      {"comma in a name", S::WithData, "#write_cov cv,x", {}, "", IllegalName("cv,x")},
      {"assignment in a bundle name", S::WithData, "#write_st s = 1", {}, "", IllegalName("s = 1.est")},
      {"switch left as the name", S::WithData, "#write_pa_est -a -t", {}, "", IllegalName("-t")},
      {"dotted path with a number", S::WithData, "#write_pa_est x.1", {}, "", IllegalName("x.1")},

      // Data that cannot be fitted.
      {"zero trials", S::Matrix, "#MATRIX_FORMAT XRW", {1, 10, 10, 2, 0, 0, 3, 18, 2},
       "error in data matrix: number of observations < 1 at one or more points", ""},
      {"no trials in a text data entry", S::TextOnly, "#MATRIX_FORMAT XRN\n#DATA 1 5 10 2 0 0 3 9 10",
       {}, "error in data matrix: number of observations < 1 at one or more points", ""},
      {"negative count", S::Matrix, "#MATRIX_FORMAT XRW", {1, 10, 10, 2, -3, 10, 3, 18, 2},
       "error in data matrix: illegal negative values", ""},
      {"fractional count", S::Matrix, "#MATRIX_FORMAT XRW", {1, 10, 10, 2, 3.5, 10, 3, 18, 2},
       "error in data matrix: illegal non-integer numbers of responses", ""},
      {"NaN stimulus", S::Matrix, "#VERBOSE false", {1, 10, 10, NAN, 13, 7, 3, 18, 2},
       "error in data matrix: illegal non-real values", ""},
      {"infinite count", S::Matrix, "#MATRIX_FORMAT XRN", {1, 10, 20, 2, 13, INFINITY, 3, 18, 20},
       "error in data matrix: illegal non-real values", ""},
      {"percentage above 100", S::Matrix, "#MATRIX_FORMAT XYN", {1, 50, 20, 2, 101, 20, 3, 90, 20},
       "error in data matrix: illegal y values > 100.0", ""},
      {"more correct than trials", S::Matrix, "#MATRIX_FORMAT XRN", {1, 10, 20, 2, 25, 20, 3, 18, 20},
       "data set contains illegal negative numbers of correct or incorrect trials", ""},
      {"no correct responses at all", S::Matrix, "#MATRIX_FORMAT XRW", {1, 0, 10, 2, 0, 10, 3, 0, 10},
       "cannot perform initial fit: no responses were supplied in the data set", ""},
      {"negative x for the Weibull", S::Matrix, "#SHAPE weibull\n#MATRIX_FORMAT XRW",
       {-1, 10, 10, 2, 13, 7, 3, 18, 2}, "x = -1 is illegal for use with the Weibull fitting function",
       ""},
      {"conflicting columns", S::TextOnly,
       "#MATRIX_FORMAT XRN\n#DATA_X 1 2 3\n#DATA_RIGHT 12 5 8\n#DATA_WRONG 3 5 2\n#DATA_N 16 10 10", {},
       "DATA fields of preference string provide conflicting information", ""},
      {"proportion against counts", S::TextOnly,
       "#MATRIX_FORMAT XYN\n#DATA_X 1 2\n#DATA_Y 0.5 0.9\n#DATA_N 10 10\n#DATA_RIGHT 5 3", {},
       "DATA fields of preference string provide conflicting information", ""},
      {"no data at all", S::TextOnly, "#RUNS 0", {}, "no data supplied!", ""},
      // Only proportions beside trials let the layout be guessed.
      {"column counts without a layout", S::TextOnly,
       "#DATA_X 1 2 3\n#DATA_RIGHT 5 6 7\n#DATA_WRONG 5 4 3", {},
       "for ConstructDataSet() to guess format, data must be supplied in x,y and n", ""},
      {"wrong counts alone", S::TextOnly, "#DATA_X 1 2 3\n#DATA_WRONG 5 4 3", {},
       "for ConstructDataSet() to guess format, data must be supplied in x,y and n", ""},
      {"Weibull, every block at 0", S::Matrix, "#SHAPE weibull\n#MATRIX_FORMAT XRW\n#N_INTERVALS 1",
       {0, 53, 57}, "transformed regression failed", ""},
      {"stimulus values 4.9e-324 apart", S::Matrix,
       "#SHAPE linear\n#FIX_SHIFT 1.5\n#MATRIX_FORMAT XRW",
       {0, 20, 20, 4.9e-324, 24, 16, 1, 30, 10, 2, 38, 2},
       "the stimulus values of the data set give slope no finite range to search", ""},

      // Job files.
      {"empty job file", S::JobFile, "", {}, "no data supplied!", ""},
      {"blank job file", S::JobFile, " \n\t\n", {}, "no data supplied!", ""},
      {"binary junk", S::JobFile, Junk(), {}, "the preference text holds a NUL byte (character 246)", ""},
      {"bare numbers not in threes", S::JobFile, "1 20 20\n4 40\n", {},
       "if data are supplied as text, the matrix should have three columns", ""},
      {"zero byte inside a key", S::JobFile, std::string("#ru\0ns 0\n#data 1 20 20 4 40 0\n", 31), {},
       "the preference text holds a NUL byte (character 4)", ""},
  };
  // Some rows fail only through the sums of their numbers, so change those with care. In
  // "conflicting columns" the first block has 12 right and 3 wrong, which makes 15 against an N of
  // 16, while the other two blocks agree at 10. In "proportion against counts" the first block
  // agrees, 0.5 of 10 being 5, and the second does not, 0.9 of 10 being 9 against 3. In "more
  // correct than trials" 25 right out of 20 leaves -5 wrong, hence a message about negative
  // numbers.
  return inputs;
}

}  // namespace kelvora::battery
