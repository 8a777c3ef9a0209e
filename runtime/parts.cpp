#include "runtime/parts.h"

#include <system_error>
#include <thread>
#include <vector>

namespace kelvora {

void RunParts(unsigned count, const std::function<void(unsigned)>& part) {
  std::vector<std::thread> started;
  std::vector<unsigned> left;  // parts whose thread could not be started
  for (unsigned p = 1; p < count; ++p) {
    try {
      started.emplace_back(part, p);
    } catch (const std::system_error&) {
      left.push_back(p);
    }
  }
  part(0);
  for (unsigned p : left) part(p);
  for (std::thread& t : started) t.join();
}

}  // namespace kelvora
