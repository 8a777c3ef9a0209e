// The host commands the engine evaluates (workspace write-back through a temporary variable
// MEX__TEMP or MEX__TEMP_N, the struct probe, the console flush, clearing the last error) and
// the host function "lasterr". Any other command fails as a parse error.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/embedded/detail.h"

namespace kelvora::embedded::detail {

namespace {

const char kTemp[] = "MEX__TEMP";  // a temporary is this, or this followed by _N

bool IsTemporaryName(const std::string& name) {
  if (name.rfind(kTemp, 0) != 0) return false;
  const std::string rest = name.substr(std::strlen(kTemp));
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '_' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}
const char kUnsupported[] = "parse error: command not supported by the embedded host";

std::string& LastError() {
  thread_local std::string last;
  return last;
}

std::function<void(std::string_view)>& CommandSink() {
  thread_local std::function<void(std::string_view)> sink;
  return sink;
}

struct Token {
  enum Kind { Name, Text, Number, Symbol } kind;
  std::string value;
};

// Splits a command into names, quoted texts ('it''s'), numbers and one-character symbols;
// false for anything else.
bool Tokenize(const char* s, std::vector<Token>* out) {
  while (*s != '\0') {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (std::isspace(c)) {
      ++s;
    } else if (std::isalpha(c)) {
      const char* b = s;
      while (std::isalnum(static_cast<unsigned char>(*s)) || *s == '_') ++s;
      out->push_back({Token::Name, std::string(b, s)});
    } else if (std::isdigit(c)) {
      const char* b = s;
      while (std::isdigit(static_cast<unsigned char>(*s)) || *s == '.') ++s;
      out->push_back({Token::Number, std::string(b, s)});
    } else if (c == '\'') {
      std::string text;
      for (++s;; ++s) {
        if (*s == '\0') return false;
        if (*s == '\'' && s[1] != '\'') break;
        if (*s == '\'') ++s;
        text += *s;
      }
      ++s;
      out->push_back({Token::Text, text});
    } else if (std::strchr(".=[];(),", c) != nullptr) {
      out->push_back({Token::Symbol, std::string(1, *s++)});
    } else {
      return false;
    }
  }
  return true;
}

// Matches tokens in order against a pattern.
class Matcher {
 public:
  explicit Matcher(const std::vector<Token>& tokens) : tokens_(tokens) {}
  bool Is(Token::Kind kind, const char* value) {
    if (at_ >= tokens_.size() || tokens_[at_].kind != kind || tokens_[at_].value != value)
      return false;
    ++at_;
    return true;
  }
  bool Sym(const char* s) { return Is(Token::Symbol, s); }
  bool Name(const char* s) { return Is(Token::Name, s); }
  // name(.name)*
  bool Path(std::string* path) {
    if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Name) return false;
    *path = tokens_[at_++].value;
    while (at_ + 1 < tokens_.size() && tokens_[at_].value == "." &&
           tokens_[at_ + 1].kind == Token::Name) {
      *path += "." + tokens_[at_ + 1].value;
      at_ += 2;
    }
    return true;
  }
  // An optional final ';', then the end of the command.
  bool End() {
    Sym(";");
    return at_ == tokens_.size();
  }
  // A temporary variable's name.
  bool Temp(std::string* name) {
    if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Name ||
        !IsTemporaryName(tokens_[at_].value))
      return false;
    *name = tokens_[at_++].value;
    return true;
  }
  // A temporary variable's name in quotes.
  bool QuotedTemp(std::string* name) {
    if (at_ >= tokens_.size() || tokens_[at_].kind != Token::Text ||
        !IsTemporaryName(tokens_[at_].value))
      return false;
    *name = tokens_[at_++].value;
    return true;
  }
  // builtin('clear', 'TEMP') for the temporary `name`, ending the command.
  bool ClearTemp(const std::string& name) {
    return Name("builtin") && Sym("(") && Is(Token::Text, "clear") && Sym(",") &&
           Is(Token::Text, name.c_str()) && Sym(")") && End();
  }
  void Rewind() { at_ = 0; }

 private:
  const std::vector<Token>& tokens_;
  size_t at_ = 0;
};

// Stacks [T; X] as the host's vertcat does: [] (0 x 0) stands for nothing, every other
// operand must agree in all dimensions but the first.
mxArray* Vertcat(const mxArray* t, const mxArray* x, std::string* error) {
  if (t->kind != mxArray::Kind::Double || x->kind != mxArray::Kind::Double) {
    auto kind = [](const mxArray* a) {
      if (a->kind == mxArray::Kind::Struct) return "struct";
      if (a->kind == mxArray::Kind::Char) return "string";
      return NumberOfElements(a->dims) == 1 ? "scalar" : "matrix";
    };
    *error = std::string("concatenation operator not implemented for '") + kind(t) + "' by '" +
             kind(x) + "' operations";
    return nullptr;
  }
  auto isNothing = [](const mxArray* a) {
    return a->dims.size() == 2 && a->dims[0] == 0 && a->dims[1] == 0;
  };
  if (isNothing(t)) return CopyArray(x);
  if (isNothing(x)) return CopyArray(t);
  if (t->dims.size() != x->dims.size() ||
      !std::equal(t->dims.begin() + 1, t->dims.end(), x->dims.begin() + 1)) {
    *error = "vertical dimensions mismatch (" + DimsText(t->dims) + " vs " +
             DimsText(x->dims) + ")";
    return nullptr;
  }
  std::vector<mwSize> dims = t->dims;
  dims[0] = t->dims[0] + x->dims[0];
  mxArray* r = NewArray(mxArray::Kind::Double, dims);
  r->complex = t->complex || x->complex;
  // Column-major: every column (of all trailing dimensions together) is T's rows, then X's.
  const size_t columns = NumberOfElements(dims) / (dims[0] == 0 ? 1 : dims[0]);
  const size_t rt = t->dims[0], rx = x->dims[0];
  if (r->pr != nullptr)
    for (size_t c = 0; c < columns; ++c) {
      if (rt != 0) std::memcpy(r->pr + c * (rt + rx), t->pr + c * rt, rt * sizeof(double));
      if (rx != 0) std::memcpy(r->pr + c * (rt + rx) + rt, x->pr + c * rx, rx * sizeof(double));
    }
  return r;
}

// T = TEMP (append false) or T = [[S];TEMP] (append true), then the temporary is cleared.
bool WriteBack(const std::string& target, const std::string* source, const std::string& temporary,
               std::string* error) {
  mxArray* value = nullptr;
  if (source != nullptr) {
    const mxArray* old = ReadPath(*source, error);
    if (old == nullptr) return false;
    const mxArray* temp = ReadPath(temporary, error);
    if (temp == nullptr) return false;
    value = Vertcat(old, temp, error);
  } else {
    const mxArray* temp = ReadPath(temporary, error);
    if (temp == nullptr) return false;
    value = CopyArray(temp);
  }
  if (value == nullptr) return false;
  if (!AssignPath(target, value, error)) {
    DestroyHeld(value);
    return false;
  }
  if (target != temporary) RemoveVariable(temporary);
  return true;
}

bool Evaluate(const char* command, std::string* error) {
  std::vector<Token> tokens;
  if (command == nullptr || !Tokenize(command, &tokens)) {
    *error = kUnsupported;
    return false;
  }
  Matcher m(tokens);
  std::string temporary;
  if (m.Name("builtin") && m.Sym("(") && m.Is(Token::Text, "clear") && m.Sym(",") &&
      m.QuotedTemp(&temporary) && m.Sym(")") && m.End())
    return RemoveVariable(temporary), true;
  m.Rewind();
  // disp('') only flushes: the host shows pending output and prints nothing itself. The
  // sinks pass text on as it is produced, so nothing is pending.
  if (m.Name("disp") && m.Sym("(") && m.Is(Token::Text, "") && m.Sym(")") && m.End())
    return true;
  m.Rewind();
  if (m.Name("lasterr") && m.Sym("(") && m.Is(Token::Text, "") && m.Sym(")") && m.End()) {
    LastError().clear();
    return true;
  }
  m.Rewind();
  // The probe for struct support: the struct is made and cleared at once.
  if (m.Temp(&temporary) && m.Sym("=") && m.Name("builtin") && m.Sym("(") &&
      m.Is(Token::Text, "struct") && m.Sym(",") && m.Is(Token::Text, "a") && m.Sym(",") &&
      m.Is(Token::Number, "1") && m.Sym(")") && m.Sym(";") && m.ClearTemp(temporary)) {
    RemoveVariable(temporary);
    return true;
  }
  m.Rewind();
  std::string target, source;
  if (m.Path(&target) && m.Sym("=")) {
    if (m.Temp(&temporary) && m.Sym(";") && m.ClearTemp(temporary))
      return WriteBack(target, nullptr, temporary, error);
    if (m.Sym("[") && m.Sym("[") && m.Path(&source) && m.Sym("]") && m.Sym(";") &&
        m.Temp(&temporary) && m.Sym("]") && m.Sym(";") && m.ClearTemp(temporary))
      return WriteBack(target, &source, temporary, error);
  }
  *error = kUnsupported;
  return false;
}

}  // namespace

void SetLastError(const std::string& message) { LastError() = message; }

}  // namespace kelvora::embedded::detail

namespace kelvora::embedded {

void setCommandSink(std::function<void(std::string_view)> sink) {
  detail::CommandSink() = std::move(sink);
}

}  // namespace kelvora::embedded

int mexEvalString(const char* command) {
  if (const auto& sink = kelvora::embedded::detail::CommandSink())
    sink(command != nullptr ? command : "<null>");
  std::string error;
  if (kelvora::embedded::detail::Evaluate(command, &error)) return 0;
  kelvora::embedded::detail::SetLastError(error);
  return 1;
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  using namespace kelvora::embedded::detail;
  for (int i = 0; i < nlhs && plhs != nullptr; ++i) plhs[i] = nullptr;
  if (name == nullptr || std::strcmp(name, "lasterr") != 0) {
    SetLastError("'" + std::string(name == nullptr ? "" : name) + "' undefined");
    return 1;
  }
  // lasterr returns the last error; given a text it also makes that the last error.
  if (nlhs > 1 || nrhs > 1 || (nlhs == 1 && plhs == nullptr) ||
      (nrhs == 1 && (prhs == nullptr || !mxIsChar(prhs[0])))) {
    SetLastError("Invalid call to lasterr");
    return 1;
  }
  if (nlhs == 1) plhs[0] = mxCreateString(LastError().c_str());
  if (nrhs == 1) LastError() = kelvora::embedded::text(prhs[0]);
  return 0;
}
