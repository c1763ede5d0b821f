#include "run.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "atomic_destination.hpp"
#include "conflation/conflation_classes.hpp"
#include "conflation/display_forms.hpp"
#include "conflation/shared_word_counter.hpp"
#include "engine/chunk_counter.hpp"
#include "engine/ordered_writer.hpp"
#include "engine/transform.hpp"
#include "failure.hpp"
#include "input.hpp"
#include "progress.hpp"

namespace stemkit::filter {
namespace {

// Input bytes per chunk of a regular file: large enough that handing chunks around costs
// little, small enough that a chunk and its output stay in a core's own cache while it is
// worked on, and that the last chunks of a file keep every worker busy to nearly the end.
constexpr std::size_t chunk_bytes = std::size_t{32} << 10;
// A pipe's chunks are read one at a time under a lock: twice as large, so that the workers
// queue on it half as often. So are a file's in --classes, whose counts go into the shared
// ones once a chunk.
constexpr std::size_t stream_chunk_bytes = 2 * chunk_bytes;

// Whether the run counts words, for --classes or --display-forms, instead of filtering.
bool counts_words(const Options& options) {
  return options.view == View::classes || options.view == View::display_forms;
}

std::size_t file_chunk_bytes(const Options& options) {
  return counts_words(options) ? stream_chunk_bytes : chunk_bytes;
}

// Aligned to a cache line, so that one worker's counters never share a line with another's.
struct alignas(64) Worker {
  // The buffers for a chunk of ordinary lines are taken here, before the worker's thread is
  // started: when the system runs short of memory and threads cannot all be started, those
  // that did start still have what they need.
  Worker(const Options& options, engine::StemCache& cache, const lexicon::Lexicon& lexicon,
         const conflation::ReadableForms* readable) {
    // Room for a file's chunk of text; a pipe's larger chunks grow the buffer once. Larger
    // buffers from the start measured slower on a file.
    constexpr std::size_t room = chunk_bytes + (std::size_t{8} << 10);
    input.reserve_more(room);
    if (counts_words(options)) {
      counter = std::make_unique<engine::ChunkCounter>(options.mode, options.stats);
      return;
    }
    transformer =
        std::make_unique<engine::ChunkTransformer>(options.mode, options.stats, cache, &lexicon);
    transformer->set_keep_case(options.keep_case);
    transformer->set_readable(readable);
    for (engine::ByteBuffer& output : outputs) {
      output.reserve_more((1 + transformer->growth_factor()) * room);
    }
  }

  // The output buffer for the next chunk: the first whose chunk is written, so that a worker
  // goes round only as many buffers as keep it busy and they stay in its processor's cache,
  // the rest never touched (going round all of them touched megabytes more, page by page, on
  // every run); when none is free, the one that holds the oldest chunk, once it is written.
  unsigned take_output(engine::OrderedWriter& writer) {
    unsigned oldest = 0;
    for (unsigned buffer = 0; buffer < engine::OrderedWriter::buffers_per_worker; ++buffer) {
      const std::optional<std::uint64_t>& held = held_by[buffer];
      if (!held || writer.written(*held)) {
        held_by[buffer].reset();
        return buffer;
      }
      if (*held < *held_by[oldest]) oldest = buffer;
    }
    writer.wait_until_written(*held_by[oldest]);
    held_by[oldest].reset();
    return oldest;
  }

  std::uint64_t words_stemmed() const {
    return transformer ? transformer->words_stemmed() : counter->words_counted();
  }
  const engine::DistinctCounter* distinct() const {
    return transformer ? transformer->distinct() : counter->distinct();
  }

  // One of the two, as the run's view says: the filter's transform, or the words counted.
  std::unique_ptr<engine::ChunkTransformer> transformer;
  std::unique_ptr<engine::ChunkCounter> counter;
  engine::ByteBuffer input;
  // `held_by[b]` is the chunk whose output buffer b may still hold.
  engine::ByteBuffer outputs[engine::OrderedWriter::buffers_per_worker];
  std::optional<std::uint64_t> held_by[engine::OrderedWriter::buffers_per_worker];
};

// Hands a chunk's output to the writer before the chunk is done, in its turn.
class WriteInTurn final : public engine::EarlyOutput {
 public:
  WriteInTurn(engine::OrderedWriter& writer, std::uint64_t index)
      : writer_(writer), index_(index) {}
  bool write(const char* data, std::size_t size) override {
    return writer_.write_in_turn(index_, data, size);
  }

 private:
  engine::OrderedWriter& writer_;
  std::uint64_t index_;
};

// A buffer grown past this for an extraordinary line is given back once used.
constexpr std::size_t largest_kept_buffer = 16 * stream_chunk_bytes;

void release_if_large(engine::ByteBuffer& buffer) {
  if (buffer.capacity() > largest_kept_buffer) buffer.release();
}

void work(ChunkSource& source, engine::OrderedWriter& writer, Worker& worker,
          ProgressDisplay& progress, conflation::SharedWordCounter& word_counts) {
  Chunk chunk;
  for (;;) {
    // The buffer is free before the next chunk is taken, so that a worker never holds more
    // chunks than it has buffers.
    const unsigned buffer = worker.take_output(writer);
    engine::ByteBuffer& output = worker.outputs[buffer];
    release_if_large(output);
    if (writer.failed() || !source.next(worker.input, chunk)) return;
    if (chunk.failed) {
      writer.end_file_at(chunk.index);
      return;
    }
    output.clear();
    const engine::ChunkPlace place{chunk.ends_file, chunk.continues_line};
    if (worker.transformer) {
      WriteInTurn early(writer, chunk.index);
      worker.transformer->transform(chunk.data, chunk.size, place, output, &early);
      release_if_large(worker.input);
    } else {
      worker.counter->count(chunk.data, chunk.size, place);
      release_if_large(worker.input);  // before the counts it holds go to the shared ones
      word_counts.absorb(worker.counter->word_counts());
    }
    progress.add(chunk.bytes_read);
    worker.held_by[buffer] = chunk.index;
    if (!writer.submit(chunk.index, output.data(), output.size())) return;
  }
}

// The address space a worker thread takes beyond the first one's: its stack, and the malloc
// arena the C library reserves for each thread that allocates (64 MiB on 64-bit systems),
// with its buffers.
std::uint64_t address_space_per_thread() {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  constexpr std::uint64_t default_stack = 32 * mebibyte;  // the C library's when unlimited
  rlimit stack{};
  std::uint64_t stack_bytes = default_stack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = std::min<std::uint64_t>(stack.rlim_cur, default_stack);
  }
  return stack_bytes + 64 * mebibyte + 2 * mebibyte;
}

// Under a limit on the address space (ulimit -v), as many workers as fit in it beside what
// the first one needs: more would fail to start, or leave too little for the counts, and
// which of them did would vary from run to run.
unsigned threads_within_address_space(unsigned threads) {
  constexpr std::uint64_t first_thread_bytes = std::uint64_t{96} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return threads;
  const std::uint64_t room = limit.rlim_cur > first_thread_bytes
                                 ? static_cast<std::uint64_t>(limit.rlim_cur) - first_thread_bytes
                                 : 0;
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(1 + room / address_space_per_thread(), 1, threads));
}

unsigned thread_count(const Options& options) {
  unsigned threads = options.threads;
  if (threads == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    threads = online > 0 ? static_cast<unsigned>(online) : 1;
  }
  return threads_within_address_space(threads);
}

bool is_standard_input(const std::string& name) {
  return name == "-";
}

// The total size of the inputs when all are regular files, else 0.
std::uint64_t total_input_bytes(const std::vector<std::string>& inputs) {
  std::uint64_t total = 0;
  for (const std::string& name : inputs) {
    struct stat status {};
    const bool standard_input = is_standard_input(name);
    const int result = standard_input ? fstat(STDIN_FILENO, &status) : stat(name.c_str(), &status);
    if (result != 0 || !S_ISREG(status.st_mode)) return 0;
    const off_t start = standard_input ? std::max<off_t>(lseek(STDIN_FILENO, 0, SEEK_CUR), 0) : 0;
    total += static_cast<std::uint64_t>(std::max<off_t>(status.st_size - start, 0));
  }
  return total;
}

// Whether two descriptors are the same terminal.
bool same_terminal(int first, int second) {
  if (isatty(first) != 1 || isatty(second) != 1) return false;
  struct stat first_status {};
  struct stat second_status {};
  return fstat(first, &first_status) == 0 && fstat(second, &second_status) == 0 &&
         first_status.st_rdev == second_status.st_rdev;
}

// Progress is never drawn on the terminal that shows the output or echoes what is typed as
// input: redrawn and cleared, the line would run into them.
bool show_progress(Progress setting, int output_fd, bool reads_standard_input) {
  if (same_terminal(STDERR_FILENO, output_fd) ||
      (reads_standard_input && same_terminal(STDERR_FILENO, STDIN_FILENO))) {
    return false;
  }
  switch (setting) {
    case Progress::always:
      return true;
    case Progress::never:
      return false;
    case Progress::when_terminal:
      break;
  }
  return isatty(STDERR_FILENO) == 1;
}

class Pool {
 public:
  Pool(const Options& options, unsigned threads, const lexicon::Lexicon& lexicon,
       const conflation::ReadableForms* readable, engine::OrderedWriter& writer,
       ProgressDisplay& progress)
      : options_(options),
        lexicon_(lexicon),
        readable_(readable),
        writer_(writer),
        progress_(progress),
        threads_(threads) {}

  // Runs up to `wanted` workers over `source` until it is used up.
  void drain(ChunkSource& source, std::uint64_t wanted) {
    const auto count = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, threads_));
    if (workers_.empty())
      workers_.push_back(std::make_unique<Worker>(options_, cache_, lexicon_, readable_));
    writer_.start_file();
    for (const auto& worker : workers_) {
      for (std::optional<std::uint64_t>& held : worker->held_by) held.reset();
    }
    std::vector<std::thread> helpers;
    helpers.reserve(count - 1);
    const auto run_worker = [&](Worker& worker) {
      try {
        work(source, writer_, worker, progress_, word_counts_);
      } catch (const std::bad_alloc&) {
        out_of_memory_.store(true);
        writer_.abandon();
      }
    };
    // Every worker's memory is taken before the first helper starts: taken while the others
    // run, each mapping made them wait for the address space's lock in their page faults.
    // A worker the system has no memory or thread for leaves its share to those that did
    // start; this thread always works.
    while (workers_.size() < count) {
      try {
        workers_.push_back(std::make_unique<Worker>(options_, cache_, lexicon_, readable_));
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    for (std::size_t i = 1; i < std::min(count, workers_.size()); ++i) {
      try {
        helpers.emplace_back(run_worker, std::ref(*workers_[i]));
      } catch (const std::bad_alloc&) {
        break;
      } catch (const std::system_error&) {
        break;
      }
    }
    run_worker(*workers_[0]);
    for (std::thread& helper : helpers) helper.join();
  }

  // Whether a worker ran out of memory: then the run has stopped and its output is lost.
  bool out_of_memory() const { return out_of_memory_.load(); }

  std::uint64_t words_stemmed() const {
    std::uint64_t words = 0;
    for (const auto& worker : workers_) words += worker->words_stemmed();
    return words;
  }

  double distinct_words() const {
    engine::DistinctCounter all;
    for (const auto& worker : workers_) {
      if (const engine::DistinctCounter* counter = worker->distinct()) all.merge(*counter);
    }
    return all.estimate();
  }

  unsigned threads() const { return threads_; }

  // Every word counted, with --classes.
  const conflation::WordCounter& word_counts() const { return word_counts_.counts(); }

 private:
  const Options& options_;
  const lexicon::Lexicon& lexicon_;
  const conflation::ReadableForms* readable_;
  conflation::SharedWordCounter word_counts_;
  engine::OrderedWriter& writer_;
  ProgressDisplay& progress_;
  unsigned threads_;
  std::atomic<bool> out_of_memory_{false};
  engine::StemCache cache_{engine::shared_stem_cache_bytes};
  std::vector<std::unique_ptr<Worker>> workers_;
};

// Reads one input through the pool; returns false when it could not be read (reported).
bool process_input(const std::string& name, const Options& options, Pool& pool) {
  const bool standard_input = is_standard_input(name);
  const std::string shown = standard_input ? "standard input" : name;
  const int fd = standard_input ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report(failure_of(shown, errno));
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    report(failure_of(shown, S_ISDIR(status.st_mode) ? EISDIR : errno));
    if (!standard_input) close(fd);
    return false;
  }
  int error = 0;
  // Standard input is read from where it stands, as far as its end, and left there.
  const off_t start = standard_input ? lseek(fd, 0, SEEK_CUR) : 0;
  if (S_ISREG(status.st_mode) && start >= 0 && status.st_size > start) {
    FileChunks source(fd, static_cast<std::uint64_t>(start),
                      static_cast<std::uint64_t>(status.st_size - start), options.mode,
                      file_chunk_bytes(options));
    pool.drain(source, source.chunk_count());
    error = source.error();
    if (standard_input && error == 0 &&
        lseek(fd, start + static_cast<off_t>(source.size()), SEEK_SET) < 0) {
      error = errno;
    }
  } else {
    StreamChunks source(fd, options.mode, stream_chunk_bytes);
    pool.drain(source, pool.threads());
    error = source.error();
  }
  if (!standard_input) close(fd);
  if (error != 0) {
    report(failure_of(shown, error));
    return false;
  }
  return true;
}

void print_stats(const Pool& pool, double seconds) {
  const std::uint64_t words = pool.words_stemmed();
  std::fprintf(stderr,
               "%.*s: %llu words stemmed, about %.0f distinct (estimated), %.3f s, %.0f words/s\n",
               static_cast<int>(program_name.size()), program_name.data(),
               static_cast<unsigned long long>(words), pool.distinct_words(), seconds,
               seconds > 0 ? static_cast<double>(words) / seconds : 0.0);
}

// Writes the conflation classes of every word counted; false (errno set) when writing failed.
// The lines are gathered and written a block at a time; a piece of a block's size or more (a
// huge word) goes out where it lies.
bool write_classes(const conflation::WordCounter& counts, const lexicon::Lexicon& lexicon,
                   bool json, AtomicDestination& output) {
  constexpr std::size_t flush_bytes = std::size_t{1} << 16;
  std::string text;
  const auto put = [&](std::string_view piece) {
    if (text.size() + piece.size() < flush_bytes) {
      text.append(piece);
      return true;
    }
    if (!output.write_all(text.data(), text.size())) return false;
    text.clear();
    if (piece.size() >= flush_bytes) return output.write_all(piece.data(), piece.size());
    text.append(piece);
    return true;
  };
  for (const conflation::ConflationClass& group :
       counts.classes(lexicon.empty() ? nullptr : &lexicon)) {
    if (!conflation::write_class(group, json, put)) return false;
  }
  return output.write_all(text.data(), text.size());
}

// Writes "stem<TAB>form<TAB>count" for each stem counted; false (errno set) when writing failed.
bool write_display_forms(const conflation::WordCounter& counts, const lexicon::Lexicon& lexicon,
                         AtomicDestination& output) {
  std::string text;
  for (const conflation::DisplayForm& form :
       conflation::display_forms(counts.classes(lexicon.empty() ? nullptr : &lexicon))) {
    conflation::append_display_form_tsv(text, form);
    if (text.size() >= (std::size_t{1} << 16)) {
      if (!output.write_all(text.data(), text.size())) return false;
      text.clear();
    }
  }
  return output.write_all(text.data(), text.size());
}

}  // namespace

int run(const Options& options, const lexicon::Lexicon& lexicon,
        const conflation::ReadableForms* readable) {
  const auto start = std::chrono::steady_clock::now();
  AtomicDestination output;
  Failure failure;
  if (!output.open(options.output_path, failure)) {
    report(failure);
    return 1;
  }
  const std::vector<std::string> inputs =
      options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs;
  const bool progress_shown =
      show_progress(options.progress, output.descriptor(),
                    std::find_if(inputs.begin(), inputs.end(), is_standard_input) != inputs.end());
  if (progress_shown) {
    if (!watch_for_interruption(failure)) {
      report(failure);
      return 1;
    }
    clear_progress_line_on_interruption(true);
  }
  ProgressDisplay progress(progress_shown, progress_shown ? total_input_bytes(inputs) : 0);
  // Decided once: the writer's ring must have room for every worker the pool starts.
  const unsigned threads = thread_count(options);
  engine::OrderedWriter writer(output, threads);
  Pool pool(options, threads, lexicon, readable, writer, progress);

  int status = 0;
  for (const std::string& name : inputs) {
    if (!process_input(name, options, pool)) status = 1;
    if (writer.failed()) break;
    // A file replaced whole is replaced only by a complete result: nothing more is worth
    // reading once an input is lost.
    if (status != 0 && output.replaces_file()) break;
  }
  progress.stop();
  clear_progress_line_on_interruption(false);
  if (pool.out_of_memory()) throw std::bad_alloc();
  if (writer.failed()) {
    report(failure_of(output.name(), writer.error()));
    output.discard();
    return 1;
  }
  if (status != 0 && output.replaces_file()) {
    report({output.name(), "left as it was, since an input could not be read"});
    output.discard();
    return 1;
  }
  if ((options.view == View::classes &&
       !write_classes(pool.word_counts(), lexicon, options.json, output)) ||
      (options.view == View::display_forms &&
       !write_display_forms(pool.word_counts(), lexicon, output))) {
    report(failure_of(output.name(), errno));
    output.discard();
    return 1;
  }
  if (!output.commit(failure)) {
    report(failure);
    return 1;
  }
  if (options.stats) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    print_stats(pool, elapsed.count());
  }
  return status;
}

}  // namespace stemkit::filter
