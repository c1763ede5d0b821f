// stem_word over a real English vocabulary, in nanoseconds per word. One iteration is one
// pass over the whole vocabulary: each word is copied into a buffer and stemmed there.
// Built twice: stem_word_benchmark on the static internals, and stem_word_library_benchmark
// on the library as built (shared under BUILD_SHARED_LIBS=ON), with the public API only.
//
//   stem_word_benchmark [VOCABULARY_FILE] [--benchmark_repetitions=9 ...]
//
// The vocabulary (one word a line) is VOCABULARY_FILE, else $STEMKIT_BENCH_VOCABULARY, else
// /usr/share/dict/american-english-huge. Rejected words are stemmed too, as a caller would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "stemkit/stemmer.hpp"
#ifndef STEMKIT_BENCH_PUBLIC_API_ONLY
#include "stemmer/src/pipeline.hpp"
#endif

namespace {

constexpr const char* program = "stem_word_benchmark";
constexpr const char* default_vocabulary = "/usr/share/dict/american-english-huge";

// Every word back to back, each followed by its NUL, so a pass reads memory in order.
struct Vocabulary {
  std::string bytes;
  std::vector<std::uint32_t> starts;
  std::size_t longest = 0;
};

Vocabulary vocabulary;
// The same words laid out in a random order, the same in every run: first-seen words come in
// a text in no order, and a vocabulary file's order (alphabetical) lets the processor foresee
// much of the stemmer's branching. Laid out anew rather than visited out of order, so that
// reading the words costs what it costs in file order.
Vocabulary shuffled_vocabulary;

void shuffle_vocabulary() {
  std::vector<std::size_t> order(vocabulary.starts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937_64 random(20261225);
  std::shuffle(order.begin(), order.end(), random);
  shuffled_vocabulary.longest = vocabulary.longest;
  for (const std::size_t i : order) {
    const char* const word = vocabulary.bytes.data() + vocabulary.starts[i];
    shuffled_vocabulary.starts.push_back(
        static_cast<std::uint32_t>(shuffled_vocabulary.bytes.size()));
    shuffled_vocabulary.bytes.append(word, std::strlen(word) + 1);
  }
}

bool load_vocabulary(const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << program << ": " << path << ": " << std::strerror(errno) << '\n';
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    vocabulary.starts.push_back(static_cast<std::uint32_t>(vocabulary.bytes.size()));
    vocabulary.bytes += line;
    vocabulary.bytes += '\0';
    vocabulary.longest = std::max(vocabulary.longest, line.size());
  }
  if (file.bad()) {
    std::cerr << program << ": " << path << ": " << std::strerror(errno) << '\n';
    return false;
  }
  if (vocabulary.starts.empty()) {
    std::cerr << program << ": " << path << ": holds no words\n";
    return false;
  }
  return true;
}

// Runs `stem` on a copy of every word of `list`, once per iteration, and reports ns per word.
template <class Stem>
void stem_every_word(benchmark::State& state, Stem stem, const Vocabulary& list = vocabulary) {
  std::vector<char> buffer(list.longest + 1);
  const char* const bytes = list.bytes.data();
  std::int64_t accepted = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < list.starts.size(); ++i) {
      const char* const word = bytes + list.starts[i];
      const std::size_t end = i + 1 < list.starts.size() ? list.starts[i + 1] : list.bytes.size();
      std::memcpy(buffer.data(), word, end - list.starts[i]);
      accepted += stem(buffer.data());
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(accepted);
  const auto words = static_cast<std::int64_t>(list.starts.size());
  state.SetItemsProcessed(state.iterations() * words);
  state.counters["words"] = static_cast<double>(words);
  // Seconds per word, printed with an SI prefix: "60ns".
  state.counters["per_word"] =
      benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// What the public entry point costs.
void BM_stem_word(benchmark::State& state) {
  stem_every_word(state, [](char* word) { return stemkit::stem_word(word); });
}
BENCHMARK(BM_stem_word)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The same over the words in a random order, as the first-seen words of a text come.
void BM_stem_word_shuffled(benchmark::State& state) {
  stem_every_word(
      state, [](char* word) { return stemkit::stem_word(word); }, shuffled_vocabulary);
}
BENCHMARK(BM_stem_word_shuffled)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

#ifndef STEMKIT_BENCH_PUBLIC_API_ONLY
// The pipeline run directly with an observer of its own type whose hooks do nothing: the same
// figure as BM_stem_word shows that an absent observer costs nothing.
struct IdleObserver {
  void row_refused(const stemkit::detail::RulePass& /*pass*/,
                   const stemkit::detail::SuffixRule& /*row*/, const char* /*stem*/,
                   stemkit::detail::Refusal /*why*/) noexcept {}
  void row_applied(const stemkit::detail::RulePass& /*pass*/,
                   const stemkit::detail::SuffixRule& /*row*/, const char* /*word*/) noexcept {}
};

void BM_stem_word_observed_idle(benchmark::State& state) {
  stem_every_word(state, [](char* word) {
    IdleObserver idle;
    return stemkit::detail::stem_word_observed(word, idle);
  });
}
BENCHMARK(BM_stem_word_observed_idle)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
#endif

// The copying and looping alone, to read the figures above against.
void BM_copy_only(benchmark::State& state) {
  stem_every_word(state,
                  [](const char* word) { return static_cast<std::int32_t>(word[0] != '\0'); });
}
BENCHMARK(BM_copy_only)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* path = std::getenv("STEMKIT_BENCH_VOCABULARY");
  if (argc > 2) {
    std::cerr << program << ": usage: " << program << " [VOCABULARY_FILE] [--benchmark_...]\n";
    return 2;
  }
  if (argc == 2) path = argv[1];
  if (path == nullptr || *path == '\0') path = default_vocabulary;
  if (!load_vocabulary(path)) return 1;
  shuffle_vocabulary();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
