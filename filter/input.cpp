#include "input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bytes/bytes.hpp"

namespace stemkit::batch {
namespace {

constexpr std::size_t look_ahead_bytes = 4096;

bool input_waiting(int fd) {
  pollfd poll_fd{fd, POLLIN, 0};
  return poll(&poll_fd, 1, 0) > 0;
}

// The pipe's buffer is widened from its usual 64 KiB: with the usual size the writer at the
// other end must be woken for every 64 KiB, and with many workers taking turns to read, the
// pipe, not the stemming, sets the pace. Without the system's consent it stays as it was.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int wide_pipe_bytes = 1 << 20;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  if (fcntl(fd, F_GETPIPE_SZ) < wide_pipe_bytes) fcntl(fd, F_SETPIPE_SZ, wide_pipe_bytes);
#else
  (void)fd;
#endif
}

}  // namespace

FileChunks::FileChunks(int fd, std::uint64_t start, std::uint64_t size, Mode mode,
                       std::size_t chunk_bytes)
    : fd_(fd), start_(start), size_(size), mode_(mode), chunk_bytes_(chunk_bytes) {}

bool FileChunks::read_at(ByteBuffer& buffer, std::uint64_t offset, std::size_t count) {
  const std::uint64_t size = size_.load();
  if (offset >= size) return true;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  buffer.reserve_more(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(fd_, buffer.end(), count - done, static_cast<off_t>(start_ + offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_.store(errno);
      return false;
    }
    if (got == 0) {  // the file shrank since it was opened: lower the size workers go by
      std::uint64_t known = size_.load();
      while (offset + done < known && !size_.compare_exchange_weak(known, offset + done)) {
      }
      break;
    }
    buffer.set_size(buffer.size() + static_cast<std::size_t>(got));
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool FileChunks::next(ByteBuffer& buffer, Chunk& chunk) {
  if (error_.load() != 0) return false;
  const std::uint64_t index = next_index_.fetch_add(1);
  const std::uint64_t nominal_begin = index * chunk_bytes_;
  if (nominal_begin >= size_) return false;
  const std::uint64_t nominal_end = std::min<std::uint64_t>(size_, nominal_begin + chunk_bytes_);
  chunk = Chunk{};
  chunk.index = index;
  chunk.bytes_read = nominal_end - nominal_begin;

  // The chunk runs from the first place at or after nominal_begin where a chunk may end, to
  // the first such place at or after nominal_end; the neighbours work out the same places.
  const std::uint64_t first = index == 0 ? 0 : nominal_begin - 1;
  buffer.clear();
  if (!read_at(buffer, first, static_cast<std::size_t>(nominal_end - first) + look_ahead_bytes)) {
    chunk.failed = true;
    return true;
  }
  std::size_t begin = 0;
  const std::size_t nominal_end_offset = static_cast<std::size_t>(nominal_end - first);
  // Fewer bytes than asked for when the file shrank since this chunk's bounds were set; only
  // they are looked at, and the chunk never reaches past them.
  const std::size_t searchable = std::min(nominal_end_offset, buffer.size());
  if (index != 0) {
    begin = nominal_end_offset;  // no place to begin before nominal_end: an empty chunk
    for (std::size_t k = 0; k + 1 < searchable; ++k) {
      if (chunk_may_end_after(mode_, buffer.data()[k])) {
        begin = k + 1;
        break;
      }
    }
  }
  std::size_t end = 0;
  if (begin != nominal_end_offset || index == 0) {
    std::size_t k = nominal_end_offset - 1;
    for (;;) {
      if (k < buffer.size()) {
        if (chunk_may_end_after(mode_, buffer.data()[k])) break;
        ++k;
        continue;
      }
      const std::size_t had = buffer.size();
      if (first + had >= size_) break;
      if (!read_at(buffer, first + had, std::max(look_ahead_bytes, had))) {
        chunk.failed = true;
        return true;
      }
      if (buffer.size() == had) break;
    }
    end = std::min(k + 1, buffer.size());
  } else {
    end = begin;
  }
  begin = std::min(begin, buffer.size());
  end = std::clamp(end, begin, buffer.size());
  chunk.data = buffer.data() + begin;
  chunk.size = end - begin;
  chunk.ends_file = first + end >= size_.load();
  chunk.continues_line = begin != 0 && buffer.data()[begin - 1] != '\n';
  return true;
}

StreamChunks::StreamChunks(int fd, Mode mode, std::size_t chunk_bytes)
    : fd_(fd), mode_(mode), chunk_bytes_(chunk_bytes) {
  widen_pipe(fd);
}

bool StreamChunks::next(ByteBuffer& buffer, Chunk& chunk) {
  const std::lock_guard lock(mutex_);
  if (done_) return false;
  // The carried bytes become the chunk's first bytes without a copy, however many they are.
  buffer.clear();
  std::swap(buffer, carry_);
  if (carry_.capacity() > 4 * chunk_bytes_) carry_.release();
  // Room for a whole chunk and the look-ahead from the start: each read then takes as much
  // as the pipe holds, up to a chunk.
  buffer.reserve_more(chunk_bytes_ + look_ahead_bytes);
  std::size_t searched = 0;  // buffer[0, searched) holds no place to end
  std::size_t cut = 0;       // 0: none found yet
  bool at_end = false;
  for (;;) {
    if (buffer.size() > searched && (buffer.size() >= chunk_bytes_ || !input_waiting(fd_))) {
      // A chunk ends at its last line feed, or in --text at the last byte it may end after,
      // short of the final byte: so at the end of input the carried bytes hold the file's
      // last byte whenever it is not a line feed, and the chunk with it is marked.
      for (std::size_t k = buffer.size(); k > searched; --k) {
        const char byte = buffer.data()[k - 1];
        if (chunk_may_end_after(mode_, byte) && (byte == '\n' || k < buffer.size())) {
          cut = k;
          break;
        }
      }
      searched = buffer.size() - 1;
      if (cut != 0) break;
      // Inside a line already rejected, all letters so far: any place will do but after a
      // carriage return, which may yet stand before a line feed.
      if (mid_line_ && mode_ != Mode::text && buffer.size() >= chunk_bytes_) {
        cut = buffer.size() - 1;
        while (cut != 0 && buffer.data()[cut - 1] == '\r') --cut;
        if (cut != 0) break;
      }
    }
    buffer.reserve_more(
        std::max(chunk_bytes_ - std::min(chunk_bytes_, buffer.size()), look_ahead_bytes));
    const ssize_t got = read(fd_, buffer.end(), buffer.capacity() - buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error_.store(errno);
      done_ = true;
      chunk = Chunk{};
      chunk.index = next_index_++;
      chunk.failed = true;
      return true;
    }
    if (got == 0) {
      at_end = true;
      break;
    }
    buffer.set_size(buffer.size() + static_cast<std::size_t>(got));
  }
  chunk = Chunk{};
  if (at_end) {
    done_ = true;
    if (buffer.size() == 0) return false;
    cut = buffer.size();
    chunk.ends_file = true;
  } else {
    carry_.append(buffer.data() + cut, buffer.size() - cut);
  }
  chunk.index = next_index_++;
  chunk.data = buffer.data();
  chunk.size = cut;
  chunk.bytes_read = cut;
  chunk.continues_line = mid_line_;
  mid_line_ = buffer.data()[cut - 1] != '\n';
  return true;
}

}  // namespace stemkit::batch
