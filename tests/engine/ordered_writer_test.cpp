// The ordered writer alone: chunks handed over in any order leave in index order, a chunk
// not done holds back only those after it, and a failed write stops everything cleanly.
#include "engine/ordered_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace stemkit::engine {
namespace {

// Keeps what is written; the write numbered `failing_write` (from 0) fails with EIO.
class RecordingSink final : public ByteSink {
 public:
  explicit RecordingSink(int failing_write = -1) : failing_write_(failing_write) {}
  bool write_all(const char* data, std::size_t size) override {
    if (writes_++ == failing_write_) {
      errno = EIO;
      return false;
    }
    written_.append(data, size);
    return true;
  }
  const std::string& written() const { return written_; }

 private:
  int failing_write_;
  int writes_ = 0;
  std::string written_;
};

TEST(OrderedWriter, WritesChunksHandedOverInAnyOrderInIndexOrder) {
  const std::vector<std::vector<std::uint64_t>> orders = {
      {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  const std::string chunks[] = {"zero ", "one ", "two ", "three "};
  for (const auto& order : orders) {
    RecordingSink sink;
    OrderedWriter writer(sink, 2);
    writer.start_file();
    std::string shown;
    for (const std::uint64_t index : order) {
      shown += std::to_string(index);
      EXPECT_TRUE(writer.submit(index, chunks[index].data(), chunks[index].size())) << shown;
    }
    EXPECT_EQ(sink.written(), "zero one two three ") << "handed over in the order " << shown;
    for (std::uint64_t index = 0; index < 4; ++index) writer.wait_until_written(index);
  }
}

TEST(OrderedWriter, ASlowChunkHoldsBackOnlyTheChunksAfterIt) {
  RecordingSink sink;
  OrderedWriter writer(sink, 4);
  writer.start_file();
  const std::string chunks[] = {"a", "b", "c", "d", "e"};
  EXPECT_TRUE(writer.submit(0, chunks[0].data(), 1));
  // Chunk 1 is slow: the workers with chunks 2 to 4 hand theirs over and go on at once.
  std::vector<std::thread> workers;
  for (std::uint64_t index = 2; index < 5; ++index) {
    workers.emplace_back(
        [&writer, &chunks, index] { EXPECT_TRUE(writer.submit(index, chunks[index].data(), 1)); });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(sink.written(), "a");
  writer.wait_until_written(0);  // returns: chunk 0 is out
  EXPECT_TRUE(writer.submit(1, chunks[1].data(), 1));
  EXPECT_EQ(sink.written(), "abcde");
  writer.wait_until_written(4);
}

// written() answers at once: a chunk handed over out of turn is not written until the chunks
// before it are, and then it is, with them; a new file starts from nothing written.
TEST(OrderedWriter, TellsWithoutWaitingWhichChunksAreWritten) {
  RecordingSink sink;
  OrderedWriter writer(sink, 2);
  writer.start_file();
  EXPECT_FALSE(writer.written(0));
  EXPECT_TRUE(writer.submit(1, "b", 1));
  EXPECT_FALSE(writer.written(0));
  EXPECT_FALSE(writer.written(1));
  EXPECT_TRUE(writer.submit(0, "a", 1));
  EXPECT_TRUE(writer.written(0));
  EXPECT_TRUE(writer.written(1));
  EXPECT_FALSE(writer.written(2));
  writer.start_file();
  EXPECT_FALSE(writer.written(0));
}

TEST(OrderedWriter, WritesAPartOfAChunkInItsTurnBeforeTheRest) {
  RecordingSink sink;
  OrderedWriter writer(sink, 2);
  writer.start_file();
  const std::string part = "long word ";
  std::thread early([&] { EXPECT_TRUE(writer.write_in_turn(1, part.data(), part.size())); });
  EXPECT_TRUE(writer.submit(2, "after ", 6));  // left for whoever writes chunk 1
  EXPECT_TRUE(writer.submit(0, "first ", 6));
  early.join();  // the part went out once chunk 0 had
  EXPECT_TRUE(writer.submit(1, "rest ", 5));
  EXPECT_EQ(sink.written(), "first long word rest after ");
}

TEST(OrderedWriter, StopsAtAWriteErrorAndReleasesEveryone) {
  RecordingSink sink(1);  // the second write fails
  OrderedWriter writer(sink, 2);
  writer.start_file();
  EXPECT_TRUE(writer.submit(2, "c", 1));
  EXPECT_TRUE(writer.submit(0, "a", 1));   // written
  EXPECT_FALSE(writer.submit(1, "b", 1));  // its write fails; chunk 2 is never written
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(writer.error(), EIO);
  EXPECT_FALSE(writer.submit(3, "d", 1));
  EXPECT_FALSE(writer.write_in_turn(4, "e", 1));
  writer.wait_until_written(3);  // returns: nothing will be written any more
  EXPECT_EQ(sink.written(), "a");
}

TEST(OrderedWriter, DropsTheChunksFromAReadErrorOnAndGoesOnWithTheNextFile) {
  RecordingSink sink;
  OrderedWriter writer(sink, 2);
  writer.start_file();
  EXPECT_TRUE(writer.submit(3, "d", 1));
  writer.end_file_at(2);  // reading failed at chunk 2
  EXPECT_TRUE(writer.submit(0, "a", 1));
  EXPECT_TRUE(writer.submit(1, "b", 1));
  writer.wait_until_written(3);  // returns: chunk 3 is never to be written
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(sink.written(), "ab");

  writer.start_file();
  EXPECT_TRUE(writer.submit(1, "y", 1));
  EXPECT_TRUE(writer.submit(0, "x", 1));
  EXPECT_EQ(sink.written(), "abxy");
}

}  // namespace
}  // namespace stemkit::engine
