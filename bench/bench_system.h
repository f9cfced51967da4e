// A CGI process without the process, for the benchmarks that time the intake of a request: its
// own program path, environment and standard input, the page thrown away.
#ifndef TVR_BENCH_BENCH_SYSTEM_H_
#define TVR_BENCH_BENCH_SYSTEM_H_

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace tvr::bench {

class BenchSystem : public platform::PosixSystem {
 public:
  std::string program;
  std::map<std::string, std::string, std::less<>> env;
  std::string input;
  std::size_t input_pos = 0;

  std::string ModuleFileName() const override { return program; }
  std::string GetEnv(std::string_view name) const override {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  }
  std::vector<std::string> Environment() const override { return {}; }
  std::size_t ReadStdin(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, input.size() - input_pos);
    input.copy(buffer, n, input_pos);
    input_pos += n;
    return n;
  }
  void WriteStdout(std::string_view) override {}
};

}  // namespace tvr::bench

#endif  // TVR_BENCH_BENCH_SYSTEM_H_
