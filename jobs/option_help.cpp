/*
 * Renders the option table and the bundle member table as terminal help, as a Markdown page and as
 * Octave comment lines. Each renderer walks the tables in their own order and builds one string; a
 * lookup of a single key goes through FindOptionHelp instead. The plain-text forms share Pad for
 * columns and Wrap for line breaks, while the Markdown page leaves lines unwrapped and escapes its
 * cells. The grouped forms start a heading whenever the group changes, so options of one group
 * must stand together in the table or the heading appears again.
 */
#include "jobs/option_help.h"

#include <sstream>
#include <vector>

#include "prefs/option_table.h"

namespace kelvora::jobs {

namespace {

constexpr size_t kWidth = 79;

std::vector<OptionHelp> Options() {
  size_t n = 0;
  const OptionHelp* table = OptionTable(&n);
  return {table, table + n};
}

std::vector<BundleMemberHelp> Members() {
  size_t n = 0;
  const BundleMemberHelp* table = BundleMembers(&n);
  return {table, table + n};
}

std::string Entry(const OptionHelp& o) { return std::string("#") + o.key + " " + o.value; }

// `text` in lines of at most kWidth characters: the first starts with `first`, the others
// with `indent`.
std::string Wrap(const std::string& first, const std::string& indent, const std::string& text) {
  // Reading word by word turns runs of blanks and newlines in the text into single spaces.
  std::istringstream words(text);
  std::string out, line = first;
  bool empty = true;
  for (std::string word; words >> word;) {
    // The 1 is the space before the word: a line of 75 takes a word of 3 (79) but not one of 4
    // (80). A line that holds only its prefix accepts a word of any length, so an overlong word
    // runs past the width rather than leaving a bare prefix line.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = indent;
      empty = true;
    }
    // No space goes between the prefix and the first word, so the prefix must bring its own
    // spacing.
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

// Pads to width but keeps at least one space after the text: at width 9, "lims" gets 5 spaces, 8
// characters get 1, and 10 characters become 11 and push the next column right.
std::string Pad(const std::string& s, size_t width) {
  return s.size() + 1 >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// Each line of the result ends in a newline, whether or not the example's last line did.
std::string Indented(const std::string& example, const std::string& indent) {
  std::string out;
  std::istringstream lines(example);
  for (std::string line; std::getline(lines, line);) out += indent + line + "\n";
  return out;
}

// In a Markdown table a bare | would end the cell and a newline would end the row, so both are
// replaced.
std::string Markdown(const std::string& cell) {
  std::string out;
  for (char c : cell) {
    if (c == '|') out += "\\|";
    else if (c == '\n') out += "<br>";
    else out += c;
  }
  return out;
}

std::string Rows(const BundleMemberHelp& m) {
  return std::string(m.rows) + (std::string(m.rows) == "1" ? " row" : " rows");
}

}  // namespace

std::string OptionsHelpText() {
  std::string out =
      "Options of a job: one entry per line, \"#key value\". Keys may be written in any case;\n"
      "of a key given twice the last entry counts. kelvora --help-option KEY shows one key\n"
      "with an example.\n";
  std::string group;
  for (const OptionHelp& o : Options()) {
    if (group != o.group) {
      group = o.group;
      out += "\n" + group + "\n";
    }
    out += Pad("  " + Entry(o), 32) + "default: " + o.fallback + "\n";
    out += Wrap("      ", "      ", o.meaning);
  }
  out += "\nMembers of the bundles of #write_pa, #write_th, #write_sl, #write_psi_th,\n"
         "#write_psi_sl and #write_st (est, sim and cpe only), as fields NAME.member or alone\n"
         "with #write_XX_member NAME:\n";
  // The two padded columns take 9 + 13 = 22 characters, which is why continuation lines are
  // indented by 22. Change these numbers together.
  for (const BundleMemberHelp& m : Members())
    out += Wrap(Pad(std::string("  ") + m.suffix, 9) + Pad(Rows(m), 13), std::string(22, ' '),
                m.meaning);
  return out;
}

std::string OptionHelpText(const std::string& key) {
  const BundleMemberHelp* member = nullptr;
  // member is set only when the key names a single bundle member; the rest of the function uses it
  // to choose between the two forms.
  const OptionHelp* o = FindOptionHelp(key.c_str(), &member);
  if (o == nullptr) return "";
  std::string out;
  if (member != nullptr) {
    out += std::string("#") + o->key + "_" + member->suffix + " " + o->value + "\n";
    out += Wrap("  ", "  ",
                std::string("the member ") + member->suffix + " of #" + o->key + " alone (" +
                    Rows(*member) +
                    "): " + member->meaning);
  } else {
    out += Entry(*o) + "\n";
    out += Wrap("  ", "  ", o->meaning);
  }
  out += Wrap("  default:  ", "            ", o->fallback);
  out += Wrap("  affects:  ", "            ", o->affects);
  if (*o->example != '\0') {
    std::string example = o->example;
    // The table's example is for the whole bundle, so a member of a write_ key gets one of its
    // own: write_th with lims gives "#write_th_lims lims". Comparing rfind at position 0 with 0 is
    // a prefix test.
    if (member != nullptr && std::string(o->key).rfind("write_", 0) == 0)
      example = std::string("#") + o->key + "_" + member->suffix + " " + member->suffix;
    out += "  example:\n" + Indented(example, "    ");
  }
  return out;
}

std::string OptionsMarkdown() {
  std::string out =
      "# Options\n\n"
      "A job's options are entries of its preference text, one per line: `#key value`. Keys\n"
      "may be written in any case; of a key given twice the last entry counts. This page is\n"
      "generated from the table the program's help comes from (`kelvora --help-options`,\n"
      "`kelvora --help-option KEY`, `help kelvora` in Octave); what each result means is in\n"
      "[results.md](results.md).\n";
  std::string group;
  for (const OptionHelp& o : Options()) {
    if (group != o.group) {
      group = o.group;
      out += "\n## " + group + "\n\n| Key | Value | Default | Meaning | Affects | Example |\n"
             "|---|---|---|---|---|---|\n";
    }
    // An empty example leaves the cell blank, as a pair of backticks with nothing between them
    // would not render as code.
    out += "| `#" + std::string(o.key) + "` | `" + Markdown(o.value) + "` | " +
           Markdown(o.fallback) + " | " + Markdown(o.meaning) + " | " + Markdown(o.affects) +
           " | " + (*o.example ? "`" + Markdown(o.example) + "`" : "") + " |\n";
  }
  out += "\n## Members of the result bundles\n\n"
         "`#write_pa`, `#write_th`, `#write_sl`, `#write_psi_th`, `#write_psi_sl` and\n"
         "`#write_st` write a whole bundle as the fields of one struct (`NAME.est`,\n"
         "`NAME.lims`, ...); `#write_XX_member NAME` writes one member alone (`#write_th_lims\n"
         "tl`), and wins over the bundle key for that member.\n"
         "The statistics bundle has only est, sim and cpe. Before the name, `-a` appends the\n"
         "rows below the variable's old value and `-t` gives a member a title for text\n"
         "reports; the names null, false and 0 write nothing.\n\n"
         "| Member | Rows | Meaning |\n|---|---|---|\n";
  for (const BundleMemberHelp& m : Members())
    out += "| `" + std::string(m.suffix) + "` | " + m.rows + " | " + Markdown(m.meaning) +
           " |\n";
  return out;
}

// Both prefixes given to Wrap begin with "##", so wrapped lines remain comments in the Octave
// file. The padded entry serves as the first prefix, which puts the meaning on the same line.
std::string OptionsOctaveList() {
  std::string out;
  for (const OptionHelp& o : Options())
    out += Wrap(Pad("##   " + Entry(o), 32), "##       ",
                std::string(o.meaning) + "; default: " + o.fallback);
  return out;
}

}  // namespace kelvora::jobs
