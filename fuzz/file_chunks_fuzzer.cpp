// How stemkit cuts its input into chunks for the workers, on arbitrary bytes: FileChunks (a
// regular file read by position) and StreamChunks (anything read front to back), each read
// from a memory file. The first byte picks the chunk size, the second the mode and whether the
// file is cut short between two chunks, and where. Checked: the chunks, joined in order, are
// the input (or, for a file cut short, a prefix of it reaching the cut); each chunk but the
// last ends where a chunk may end; none reaches past what was read; reading always ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/byte_buffer.hpp"
#include "filter/input.hpp"
#include "filter/options.hpp"
#include "fuzz_check.hpp"

namespace {

using stemkit::batch::Chunk;
using stemkit::batch::Mode;

class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(memfd_create("chunks", MFD_CLOEXEC)) {
    STEMKIT_FUZZ_CHECK(fd_ >= 0);
    STEMKIT_FUZZ_CHECK(write(fd_, bytes.data(), bytes.size()) ==
                       static_cast<ssize_t>(bytes.size()));
    STEMKIT_FUZZ_CHECK(lseek(fd_, 0, SEEK_SET) == 0);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Plan {
  Mode mode = Mode::words;
  std::size_t chunk_bytes = 1;
  std::uint64_t cut_after_chunk = 0;  // 0: never cut the file short
  std::size_t cut_size = 0;
};

// Reads every chunk of `source`, cutting the file short as planned; returns the chunks
// joined, checking each as it comes.
template <typename Source>
std::string read_all(Source& source, int fd, std::string_view input, const Plan& plan, bool& cut) {
  stemkit::batch::ByteBuffer buffer;
  Chunk chunk;
  std::string joined;
  std::uint64_t chunks = 0;
  bool ended = false;
  cut = false;
  while (source.next(buffer, chunk)) {
    STEMKIT_FUZZ_CHECK(!chunk.failed);
    STEMKIT_FUZZ_CHECK(chunk.index == chunks);
    STEMKIT_FUZZ_CHECK(chunk.size <= input.size() - joined.size());
    STEMKIT_FUZZ_CHECK(!ended || chunk.size == 0);  // nothing after the chunk that ends it
    ++chunks;
    STEMKIT_FUZZ_CHECK(chunks <= input.size() + 2);  // reading ends
    if (chunk.size != 0) {
      STEMKIT_FUZZ_CHECK(chunk.continues_line == (!joined.empty() && joined.back() != '\n'));
      joined.append(chunk.data, chunk.size);
      // A line already rejected may be cut anywhere short of a carriage return.
      const bool inside_rejected_line =
          chunk.continues_line && plan.mode != Mode::text &&
          std::string_view(chunk.data, chunk.size).find('\n') == std::string_view::npos &&
          joined.back() != '\r';
      if (!chunk.ends_file && !inside_rejected_line) {
        STEMKIT_FUZZ_CHECK(stemkit::batch::chunk_may_end_after(plan.mode, joined.back()));
      }
    }
    ended = ended || chunk.ends_file;
    if (!cut && chunks == plan.cut_after_chunk) {
      STEMKIT_FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(plan.cut_size)) == 0);
      cut = true;
    }
  }
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Plan plan;
  plan.chunk_bytes = 1 + (data[0] % 64U);
  plan.mode = (data[1] & 1U) != 0 ? Mode::text : Mode::words;
  plan.cut_after_chunk = (data[1] >> 1U) % 8U;
  const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  plan.cut_size = input.empty() ? 0 : data[2] % input.size();

  {
    const MemoryFile file(input);
    stemkit::batch::FileChunks chunks(file.fd(), 0, input.size(), plan.mode, plan.chunk_bytes);
    bool cut = false;
    const std::string joined = read_all(chunks, file.fd(), input, plan, cut);
    STEMKIT_FUZZ_CHECK(input.substr(0, joined.size()) == joined);
    // Cut short, the file still gives at least what it kept; otherwise, all of it.
    STEMKIT_FUZZ_CHECK(joined.size() >= (cut ? plan.cut_size : input.size()));
  }
  {
    const MemoryFile file(input);
    stemkit::batch::StreamChunks chunks(file.fd(), plan.mode, plan.chunk_bytes);
    Plan whole = plan;
    whole.cut_after_chunk = 0;  // read front to back, a shrinking file is just an earlier end
    bool cut = false;
    STEMKIT_FUZZ_CHECK(read_all(chunks, file.fd(), input, whole, cut) == input);
  }
  return 0;
}
