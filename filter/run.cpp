#include "run.hpp"

#include <fcntl.h>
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
#include "conflation/shared_word_counter.hpp"
#include "engine/chunk_counter.hpp"
#include "engine/ordered_writer.hpp"
#include "engine/transform.hpp"
#include "failure.hpp"
#include "input.hpp"
#include "progress.hpp"

namespace stemkit::batch {
namespace {

// Input bytes per chunk of a regular file: large enough that handing chunks around costs
// little, small enough that a chunk and its output stay in a core's own cache while it is
// worked on, and that the last chunks of a file keep every worker busy to nearly the end.
constexpr std::size_t chunk_bytes = std::size_t{32} << 10;
// A pipe's chunks are read one at a time under a lock: twice as large, so that the workers
// queue on it half as often. So are a file's in --classes, whose counts go into the shared
// ones once a chunk.
constexpr std::size_t stream_chunk_bytes = 2 * chunk_bytes;

std::size_t file_chunk_bytes(const Options& options) {
  return options.view == View::classes ? stream_chunk_bytes : chunk_bytes;
}

// Aligned to a cache line, so that one worker's counters never share a line with another's.
struct alignas(64) Worker {
  // The buffers for a chunk of ordinary lines are taken here, before the worker's thread is
  // started: when the system runs short of memory and threads cannot all be started, those
  // that did start still have what they need.
  Worker(const Options& options, StemCache& cache, const lexicon::Lexicon& lexicon) {
    // Room for a file's chunk of text; a pipe's larger chunks grow the buffer once. Larger
    // buffers from the start measured slower on a file.
    constexpr std::size_t room = chunk_bytes + (std::size_t{8} << 10);
    input.reserve_more(room);
    if (options.view == View::classes) {
      counter = std::make_unique<ChunkCounter>(options.mode, options.stats);
      return;
    }
    transformer = std::make_unique<ChunkTransformer>(options.mode, options.stats, cache, &lexicon);
    transformer->set_keep_case(options.keep_case);
    for (ByteBuffer& output : outputs) {
      output.reserve_more((1 + transformer->growth_factor()) * room);
    }
  }

  std::uint64_t words_stemmed() const {
    return transformer ? transformer->words_stemmed() : counter->words_counted();
  }
  const DistinctCounter* distinct() const {
    return transformer ? transformer->distinct() : counter->distinct();
  }

  // One of the two, as the run's view says: the filter's transform, or the words counted.
  std::unique_ptr<ChunkTransformer> transformer;
  std::unique_ptr<ChunkCounter> counter;
  ByteBuffer input;
  // Used in turn; `held_by[b]` is the chunk whose output buffer b may still hold.
  ByteBuffer outputs[OrderedWriter::buffers_per_worker];
  std::optional<std::uint64_t> held_by[OrderedWriter::buffers_per_worker];
  unsigned next_output = 0;
};

// Hands a chunk's output to the writer before the chunk is done, in its turn.
class WriteInTurn final : public EarlyOutput {
 public:
  WriteInTurn(OrderedWriter& writer, std::uint64_t index) : writer_(writer), index_(index) {}
  bool write(const char* data, std::size_t size) override {
    return writer_.write_in_turn(index_, data, size);
  }

 private:
  OrderedWriter& writer_;
  std::uint64_t index_;
};

// A buffer grown past this for an extraordinary line is given back once used.
constexpr std::size_t largest_kept_buffer = 16 * stream_chunk_bytes;

void release_if_large(ByteBuffer& buffer) {
  if (buffer.capacity() > largest_kept_buffer) buffer.release();
}

void work(ChunkSource& source, OrderedWriter& writer, Worker& worker, ProgressDisplay& progress,
          classes::SharedWordCounter& word_counts) {
  Chunk chunk;
  for (;;) {
    // The buffer is free before the next chunk is taken, so that a worker never holds more
    // chunks than it has buffers.
    const unsigned buffer = worker.next_output;
    worker.next_output = (buffer + 1) % OrderedWriter::buffers_per_worker;
    if (worker.held_by[buffer]) writer.wait_until_written(*worker.held_by[buffer]);
    worker.held_by[buffer].reset();
    ByteBuffer& output = worker.outputs[buffer];
    release_if_large(output);
    if (writer.failed() || !source.next(worker.input, chunk)) return;
    if (chunk.failed) {
      writer.end_file_at(chunk.index);
      return;
    }
    output.clear();
    const ChunkPlace place{chunk.ends_file, chunk.continues_line};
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

unsigned thread_count(const Options& options) {
  if (options.threads != 0) return options.threads;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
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
       OrderedWriter& writer, ProgressDisplay& progress)
      : options_(options),
        lexicon_(lexicon),
        writer_(writer),
        progress_(progress),
        threads_(threads) {}

  // Runs up to `wanted` workers over `source` until it is used up.
  void drain(ChunkSource& source, std::uint64_t wanted) {
    const auto count = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, threads_));
    if (workers_.empty()) workers_.push_back(std::make_unique<Worker>(options_, cache_, lexicon_));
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
    for (std::size_t i = 1; i < count; ++i) {
      // A worker the system has no memory or thread for leaves its share to those that did
      // start; this thread always works.
      try {
        if (workers_.size() == i) {
          workers_.push_back(std::make_unique<Worker>(options_, cache_, lexicon_));
        }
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
    DistinctCounter all;
    for (const auto& worker : workers_) {
      if (const DistinctCounter* counter = worker->distinct()) all.merge(*counter);
    }
    return all.estimate();
  }

  unsigned threads() const { return threads_; }

  // Every word counted, with --classes.
  const classes::WordCounter& word_counts() const { return word_counts_.counts(); }

 private:
  const Options& options_;
  const lexicon::Lexicon& lexicon_;
  classes::SharedWordCounter word_counts_;
  OrderedWriter& writer_;
  ProgressDisplay& progress_;
  unsigned threads_;
  std::atomic<bool> out_of_memory_{false};
  StemCache cache_{shared_stem_cache_bytes};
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

// Writes one class straight to `output`, in pieces, for a class too large to gather first.
// Its stem and words are ASCII letters alone, so in JSON they need no escaping.
bool write_large_class(const classes::ConflationClass& group, bool json,
                       AtomicDestination& output) {
  const auto put = [&output](std::string_view bytes) {
    return output.write_all(bytes.data(), bytes.size());
  };
  const std::string total = std::to_string(group.total);
  if (!(json ? put("{\"stem\": \"") && put(group.stem) && put("\", \"total\": ") && put(total) &&
                   put(", \"words\": [")
             : put(group.stem) && put("\t") && put(total) && put("\t"))) {
    return false;
  }
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    const std::string count = std::to_string(group.members[i].count);
    const bool written =
        json ? put(i != 0 ? ", {\"word\": \"" : "{\"word\": \"") && put(group.members[i].word) &&
                   put("\", \"count\": ") && put(count) && put("}")
             : put(i != 0 ? "," : "") && put(group.members[i].word) && put(":") && put(count);
    if (!written) return false;
  }
  return put(json ? "]}\n" : "\n");
}

// Writes the conflation classes of every word counted; false (errno set) when writing failed.
bool write_classes(const classes::WordCounter& counts, const lexicon::Lexicon& lexicon, bool json,
                   AtomicDestination& output) {
  constexpr std::size_t flush_bytes = std::size_t{1} << 16;
  std::string text;
  for (const classes::ConflationClass& group :
       counts.classes(lexicon.empty() ? nullptr : &lexicon)) {
    std::size_t bytes = group.stem.size();
    for (const classes::ClassMember& member : group.members) bytes += member.word.size();
    if (bytes >= flush_bytes) {
      if (!output.write_all(text.data(), text.size())) return false;
      text.clear();
      if (!write_large_class(group, json, output)) return false;
      continue;
    }
    if (json) {
      classes::append_class_json(text, group);
    } else {
      classes::append_class_tsv(text, group);
    }
    if (text.size() >= flush_bytes) {
      if (!output.write_all(text.data(), text.size())) return false;
      text.clear();
    }
  }
  return output.write_all(text.data(), text.size());
}

}  // namespace

int run(const Options& options, const lexicon::Lexicon& lexicon) {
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
  OrderedWriter writer(output, threads);
  Pool pool(options, threads, lexicon, writer, progress);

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
  if (options.view == View::classes &&
      !write_classes(pool.word_counts(), lexicon, options.json, output)) {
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

}  // namespace stemkit::batch
