// Times the request intake of a form whose 10,000 field names all share one value of the C++
// library's string hash (std::hash<std::string>, whose seed is fixed and public) against a form
// of the same size in other names. A lookup table keyed by that hash puts all of the first
// form's names into one bucket, so each insertion compares the name with every one before it;
// the intake's own tables must cost about the same for both forms.
//
//   colliding_form_bench DIRECTORY     prints the processor time of both forms
//   colliding_form_bench --body FILE   writes the colliding form into FILE (the intake fuzz seed
//                                      fuzz/corpus/intake/colliding_names is made this way)
//
// The names are 16 bytes long and free of lower-case letters (of the code page), so the
// upper-casing of the lookup keeps them as they are and they collide there too. The settings file
// is DIRECTORY/cgi-bin/tulvar.ini. Each form is taken in three times; the least time counts.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_system.h"
#include "gateway/form.h"
#include "gateway/request.h"
#include "gateway/request_state.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "settings/settings.h"

namespace {

constexpr int kNames = 10000;

// The string hash of GCC's library on 64-bit machines: a multiply-and-shift mix of each 8-byte
// block, seeded with a constant. Its mix of a block is a bijection, so for any first block a
// second block can be computed that brings the state to a chosen value: every such 16-byte name
// then has the same hash.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

std::uint64_t ShiftMix(std::uint64_t v) { return v ^ (v >> 47); }

std::uint64_t InverseOf(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in the lowest 3 bits; each step doubles the right bits
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

std::uint64_t Mix(std::uint64_t block) { return ShiftMix(block * kMul) * kMul; }
std::uint64_t Unmix(std::uint64_t mixed) {
  static const std::uint64_t inverse = InverseOf(kMul);
  return ShiftMix(mixed * inverse) * inverse;
}

std::uint64_t Load(const char* bytes) {
  std::uint64_t v;
  std::memcpy(&v, bytes, 8);
  return v;
}

// A byte a name may hold: printable, and one that upper-casing keeps.
bool Kept(unsigned char byte) {
  return byte >= 0x20 && byte != 0x7F &&
         static_cast<unsigned char>(tvr::platform::UpperChar(static_cast<char>(byte))) == byte;
}

// Eight characters of A-Z and 0-9 spelling `n`.
std::string Spelled(std::uint64_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(8, 'A');
  for (char& c : text) {
    c = kDigits[n % 36];
    n /= 36;
  }
  return text;
}

std::vector<std::string> CollidingNames() {
  const std::uint64_t start = kSeed ^ (16 * kMul);
  const std::uint64_t target = 0x5457524F4E470000ULL;  // any value serves
  std::vector<std::string> names;
  for (std::uint64_t n = 0; names.size() < static_cast<std::size_t>(kNames); ++n) {
    std::string name = Spelled(n);
    const std::uint64_t state = (start ^ Mix(Load(name.data()))) * kMul;
    const std::uint64_t second = Unmix(target ^ state);
    name.resize(16);
    std::memcpy(name.data() + 8, &second, 8);
    if (std::all_of(name.begin(), name.end(), [](char c) { return Kept(c); })) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// As many names of the same length from the same bytes, in no pattern at all.
std::vector<std::string> OtherNames() {
  std::vector<std::string> names;
  std::uint64_t random = 0x9E3779B97F4A7C15ULL;
  for (int n = 0; n < kNames; ++n) {
    std::string name = Spelled(static_cast<std::uint64_t>(n) * 7919 + 13);
    while (name.size() < 16) {
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      if (Kept(static_cast<unsigned char>(random))) name += static_cast<char>(random);
    }
    names.push_back(std::move(name));
  }
  return names;
}

// The names as a posted form "name=1&...": the bytes that mean something to a form escaped.
std::string FormOf(const std::vector<std::string>& names) {
  std::string body;
  for (const std::string& name : names) {
    if (!body.empty()) body += '&';
    for (char c : name) {
      if (c == '%' || c == '&' || c == '=' || c == '+' || c == ' ') {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        body += escape;
      } else {
        body += c;
      }
    }
    body += "=1";
  }
  return body;
}

using tvr::bench::BenchSystem;

double ProcessorMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
  double intake = 1e300;     // read, pair table, lookup table, recording, lookups
  double recording = 1e300;  // the entries of the recording alone
};

// The request as a CGI run takes it in: the form read, its lookup table and recording, then every
// field looked up once (a save reads each field it stores) and a page's worth of other names.
Times Measure(const std::string& dir, const std::string& body,
              const std::vector<std::string>& names) {
  Times best;
  for (int round = 0; round < 3; ++round) {
    BenchSystem system;
    system.program = dir + "/cgi-bin/tvrweb.exe";
    system.env = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                  {"REQUEST_METHOD", "POST"},
                  {"SCRIPT_NAME", "/cgi-bin/tvrweb.exe"},
                  {"PATH_INFO", "/LoadTab"},
                  {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                  {"CONTENT_LENGTH", std::to_string(body.size())}};
    system.input = body;
    tvr::platform::ScopedSystemOverride override(system);
    std::ofstream(dir + "/cgi-bin/tulvar.ini", std::ios::binary | std::ios::trunc)
        << "[Main]\r\nLog=0\r\n";

    tvr::gateway::RequestState state;
    std::size_t found = 0;
    double start = ProcessorMs();
    tvr::gateway::ReadCgiEnvironment(state);
    tvr::gateway::ReadFormData(state);
    for (const std::string& name : names) found += state.FormField(name).size();
    for (int i = 0; i < 300; ++i) found += state.FormField("F" + std::to_string(i)).size();
    best.intake = std::min(best.intake, ProcessorMs() - start);
    if (found < names.size()) {
      std::fprintf(stderr, "colliding_form_bench: %zu of %zu fields found\n", found, names.size());
    }

    start = ProcessorMs();
    auto entries = tvr::gateway::RecordedEntries(state.variables, state.form.Pairs());
    best.recording = std::min(best.recording, ProcessorMs() - start);
    if (entries.size() != names.size() + tvr::gateway::kRequestVariableCount) {
      std::fprintf(stderr, "colliding_form_bench: %zu entries recorded\n", entries.size());
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "--body") == 0 && argc < 3)) {
    std::fprintf(stderr, "usage: colliding_form_bench DIRECTORY | --body FILE\n");
    return 2;
  }
  const std::vector<std::string> colliding = CollidingNames();
  std::string colliding_body = FormOf(colliding);
  if (std::strcmp(argv[1], "--body") == 0) {
    std::ofstream(argv[2], std::ios::binary | std::ios::trunc) << colliding_body;
    return 0;
  }
  const std::vector<std::string> other = OtherNames();
  std::string other_body = FormOf(other);
  // The same size: the shorter form's last value is made longer.
  std::string& shorter = colliding_body.size() < other_body.size() ? colliding_body : other_body;
  shorter.resize(std::max(colliding_body.size(), other_body.size()), '1');

  const std::size_t hash = std::hash<std::string>{}(colliding.front());
  const auto sharing = std::count_if(colliding.begin(), colliding.end(), [&](const auto& name) {
    return std::hash<std::string>{}(name) == hash;
  });
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir + "/cgi-bin");
  const Times bad = Measure(dir, colliding_body, colliding);
  const Times good = Measure(dir, other_body, other);
  std::printf(
      "forms of %d field names, %zu bytes each; %ld of the colliding names share one "
      "std::hash value\n",
      kNames, colliding_body.size(), static_cast<long>(sharing));
  std::printf("%-34s %12s %12s %8s\n", "processor time", "colliding", "other names", "ratio");
  std::printf("%-34s %9.1f ms %9.1f ms %8.2f\n", "intake, every field looked up", bad.intake,
              good.intake, bad.intake / good.intake);
  std::printf("%-34s %9.1f ms %9.1f ms %8.2f\n", "entries of the recording", bad.recording,
              good.recording, bad.recording / good.recording);
  return 0;
}
