// Cuts an input file into chunks for the workers: each chunk ends where a chunk may end (a
// line feed; any other byte that is not an ASCII letter or a carriage return, in --text only
// ASCII ones), so workers can transform chunks independently. A line cut after such a byte
// is one the stemmer rejects, so the chunk after it copies the rest of that line as it is:
// no line needs to be held whole unless it is all letters.
#ifndef STEMKIT_BATCH_INPUT_HPP
#define STEMKIT_BATCH_INPUT_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/byte_buffer.hpp"
#include "engine/transform.hpp"
#include "filter/options.hpp"

namespace stemkit::batch {

struct Chunk {
  std::uint64_t index = 0;  // chunks of one file are numbered from 0 in input order
  char* data = nullptr;
  std::size_t size = 0;
  std::uint64_t bytes_read = 0;  // input bytes this chunk stands for, for the progress display
  bool ends_file = false;
  // The chunk begins inside a line (in --words and --pairs one the stemmer rejects).
  bool continues_line = false;
  bool failed = false;  // reading failed here: this chunk and all after it are lost
};

class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Reads the next chunk into `buffer`; false once the input is used up or has failed.
  // Safe to call from several threads at once.
  virtual bool next(ByteBuffer& buffer, Chunk& chunk) = 0;
  // The errno value that ended reading early, or 0.
  int error() const { return error_.load(); }

 protected:
  std::atomic<int> error_{0};
};

// A regular file of known size, read with pread from offset `start` on (where a standard
// input left by an earlier reader stands): each worker works out the bounds of the chunk it
// claimed by itself, so no thread reads for the others.
class FileChunks final : public ChunkSource {
 public:
  FileChunks(int fd, std::uint64_t start, std::uint64_t size, Mode mode, std::size_t chunk_bytes);
  bool next(ByteBuffer& buffer, Chunk& chunk) override;
  std::uint64_t chunk_count() const { return (size_.load() + chunk_bytes_ - 1) / chunk_bytes_; }
  // The bytes from `start` that were there to read (fewer than asked when the file shrank).
  std::uint64_t size() const { return size_.load(); }

 private:
  // Appends file bytes [offset, offset + count), or fewer at the end of the file.
  bool read_at(ByteBuffer& buffer, std::uint64_t offset, std::size_t count);

  int fd_;
  std::uint64_t start_;
  std::atomic<std::uint64_t> size_;  // lowered by the worker that finds the file shorter
  Mode mode_;
  std::size_t chunk_bytes_;
  std::atomic<std::uint64_t> next_index_{0};
};

// Anything read front to back (a pipe, a terminal, a device): one worker at a time reads,
// keeping the bytes after the last place a chunk may end for the next chunk.
class StreamChunks final : public ChunkSource {
 public:
  StreamChunks(int fd, Mode mode, std::size_t chunk_bytes);
  bool next(ByteBuffer& buffer, Chunk& chunk) override;

 private:
  int fd_;
  Mode mode_;
  std::size_t chunk_bytes_;
  std::mutex mutex_;
  ByteBuffer carry_;
  std::uint64_t next_index_ = 0;
  bool mid_line_ = false;  // the last chunk ended inside a line
  bool done_ = false;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_INPUT_HPP
