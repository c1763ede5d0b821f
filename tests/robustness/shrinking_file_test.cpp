// stemkit reads a regular file in chunks by position, several workers at once, from the size
// it had when opened. A file cut short meanwhile must give chunks of what it still holds,
// never a chunk past its end (whose size would wrap round).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/byte_buffer.hpp"
#include "filter/input.hpp"
#include "filter/options.hpp"

namespace stemkit::batch {
namespace {

TEST(FileChunks, GiveNoChunkPastTheEndOfAFileCutShortWhileRead) {
  const std::string content = [] {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "cats\n";
    return lines;
  }();
  constexpr std::size_t chunk_bytes = 1024;
  // Chunk 2 starts at byte 2048; cut there, the file's last bytes hold no place to end a
  // chunk, and the worker's buffer still holds chunk 1 beyond them.
  constexpr std::size_t cut_size = 2049;
  for (const Mode mode : {Mode::words, Mode::text}) {
    std::string path = ::testing::TempDir() + "stemkit-shrinking-XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));

    FileChunks chunks(fd, 0, content.size(), mode, chunk_bytes);
    ByteBuffer buffer;
    Chunk chunk;
    std::string joined;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(chunks.next(buffer, chunk));
      joined.append(chunk.data, chunk.size);
    }
    ASSERT_EQ(ftruncate(fd, cut_size), 0);
    for (int calls = 0; chunks.next(buffer, chunk); ++calls) {
      ASSERT_LT(calls, 10) << "chunks never end";
      ASSERT_FALSE(chunk.failed);
      ASSERT_LE(chunk.size, content.size() - joined.size()) << "chunk " << chunk.index;
      joined.append(chunk.data, chunk.size);
    }
    // What was read before the cut, and nothing the file no longer holds.
    EXPECT_GE(joined.size(), cut_size);
    EXPECT_EQ(joined, content.substr(0, joined.size()));
    close(fd);
    unlink(path.c_str());
  }
}

}  // namespace
}  // namespace stemkit::batch
