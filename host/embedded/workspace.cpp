// The caller workspace: named values, reached by plain names or dotted paths of fields.
#include <cctype>
#include <cstring>
#include <map>

#include "host/embedded/detail.h"

namespace kelvora::embedded::detail {

namespace {

using Kind = mxArray::Kind;

// Each thread has its own workspace, so a value stored on one is not seen on another. The map owns
// its arrays, and its key order is what sorts variableNames.
std::map<std::string, mxArray*>& Variables() {
  thread_local std::map<std::string, mxArray*> variables;
  return variables;
}

bool KnownWorkspace(const char* workspace) {
  return workspace != nullptr &&
         (std::strcmp(workspace, "caller") == 0 || std::strcmp(workspace, "base") == 0);
}

// The host's message for `.name` applied to something that is not a struct.
std::string NotIndexable(const mxArray* a) {
  if (a->kind == Kind::Char) return "char matrix cannot be indexed with .";
  return NumberOfElements(a->dims) == 1 ? "scalar cannot be indexed with ."
                                        : "matrix cannot be indexed with .";
}

// An empty [] (or '') turns into a struct when a field is assigned to it, as in the host.
bool BecomesStruct(const mxArray* a) {
  return a->kind != Kind::Struct && a->dims.size() == 2 && a->dims[0] == 0 && a->dims[1] == 0;
}

// Takes ownership of value and destroys what the name held before, so pointers obtained earlier
// for that name dangle. The inequality test keeps an array stored again under its own name from
// being destroyed.
void Store(const std::string& name, mxArray* value) {
  value->holder = mxArray::Holder::Workspace;
  value->parent = nullptr;
  value->depth = 0;
  mxArray*& slot = Variables()[name];
  if (slot != nullptr && slot != value) DestroyHeld(slot);
  slot = value;
}

}  // namespace

bool IsName(const std::string& name) {
  // A name has 1 to 63 characters and starts with a letter: x_1 passes, _x and 1x do not. The
  // casts matter because isalpha and isalnum are undefined for a negative char.
  if (name.empty() || name.size() >= 64 || !std::isalpha(static_cast<unsigned char>(name[0])))
    return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Cuts at each dot and checks each part at once: s.x gives s and x, while s..x fails on its empty
// middle part. On false, parts ends with the refused part.
bool SplitPath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    parts->push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!IsName(parts->back())) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// Walks down through element 0 of each struct. The result is borrowed from the workspace and lasts
// only until the array holding it is replaced or destroyed.
const mxArray* ReadPath(const std::string& path, std::string* error) {
  std::vector<std::string> parts;
  if (!SplitPath(path, &parts)) {
    *error = "parse error: invalid name '" + path + "'";
    return nullptr;
  }
  auto it = Variables().find(parts[0]);
  if (it == Variables().end()) {
    *error = "'" + parts[0] + "' undefined";
    return nullptr;
  }
  const mxArray* node = it->second;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (node->kind != Kind::Struct) {
      *error = NotIndexable(node);
      return nullptr;
    }
    const mxArray* next = mxGetField(node, 0, parts[i].c_str());
    if (next == nullptr) {
      *error = "structure has no member '" + parts[i] + "'";
      return nullptr;
    }
    node = next;
  }
  return node;
}

// On true the workspace owns value; on false it still belongs to the caller, as putVariable shows
// by destroying its copy.
bool AssignPath(const std::string& path, mxArray* value, std::string* error) {
  std::vector<std::string> parts;
  if (!SplitPath(path, &parts)) {
    *error = "parse error: invalid name '" + path + "'";
    return false;
  }
  // Check the whole path before touching anything, so that a refused assignment changes
  // nothing.
  auto top = Variables().find(parts[0]);
  const mxArray* node = top == Variables().end() ? nullptr : top->second;
  for (size_t i = 1; i < parts.size() && node != nullptr; ++i) {
    if (node->kind == Kind::Struct) {
      node = mxGetField(node, 0, parts[i].c_str());
    } else if (BecomesStruct(node)) {
      // Below a missing field or a 0 x 0 array nothing exists that could block the path, so null
      // ends the check.
      node = nullptr;
    } else {
      *error = NotIndexable(node);
      return false;
    }
  }
  if (parts.size() == 1) {
    Store(parts[0], value);
    return true;
  }
  mxArray* container = top == Variables().end() ? nullptr : top->second;
  if (container == nullptr || container->kind != Kind::Struct) {
    container = makeStruct();
    Store(parts[0], container);
  }
  // Creates missing levels, attaching each to its parent before descending: with no variable a,
  // the path a.b.c makes struct a, then struct a.b, and the last setField adds c. After the check
  // above, a non-struct found here is 0 x 0.
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    mxArray* next = mxGetField(container, 0, parts[i].c_str());
    if (next == nullptr || next->kind != Kind::Struct) {
      next = makeStruct();
      setField(container, parts[i], next);
    }
    container = next;
  }
  setField(container, parts.back(), value);
  return true;
}

bool RemoveVariable(const std::string& name) {
  auto it = Variables().find(name);
  if (it == Variables().end()) return false;
  DestroyHeld(it->second);
  Variables().erase(it);
  return true;
}

}  // namespace kelvora::embedded::detail

namespace kelvora::embedded {

const mxArray* variable(const std::string& name) {
  std::string ignored;
  return detail::ReadPath(name, &ignored);
}

std::vector<std::string> variableNames() {
  std::vector<std::string> names;
  for (const auto& entry : detail::Variables()) names.push_back(entry.first);
  return names;
}

void putVariable(const std::string& name, const mxArray* value) {
  if (!detail::IsLive(value)) {
    detail::Report("putVariable: not a live array (ignored)");
    return;
  }
  // Copying first matters when value lives inside the variable being replaced, as in putting a.b
  // into a: Store destroys the old a.
  mxArray* copy = detail::CopyArray(value);
  std::string error;
  if (!detail::AssignPath(name, copy, &error)) {
    detail::DestroyHeld(copy);
    detail::Report("putVariable: " + error + " (ignored)");
  }
}

void clearWorkspace() {
  for (auto& entry : detail::Variables()) detail::DestroyHeld(entry.second);
  detail::Variables().clear();
}

}  // namespace kelvora::embedded

int mexPutVariable(const char* workspace, const char* name, const mxArray* a) {
  using namespace kelvora::embedded::detail;
  if (!KnownWorkspace(workspace) || name == nullptr || !IsName(name) || !IsLive(a)) return 1;
  std::string ignored;
  // IsName has ruled out dots, so the path has one part and AssignPath cannot refuse it, which
  // would leave the copy without a holder.
  return AssignPath(name, CopyArray(a), &ignored) ? 0 : 1;
}

const mxArray* mexGetVariablePtr(const char* workspace, const char* name) {
  using namespace kelvora::embedded::detail;
  if (!KnownWorkspace(workspace) || name == nullptr) return nullptr;
  // Compares the whole name with the top-level keys, so a dotted path finds nothing. The result is
  // the stored array itself.
  auto it = Variables().find(name);
  return it == Variables().end() ? nullptr : it->second;
}
