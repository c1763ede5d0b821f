// Somewhere bytes are written to in order: the output file, or a test's stand-in for it.
#ifndef STEMKIT_BATCH_BYTE_SINK_HPP
#define STEMKIT_BATCH_BYTE_SINK_HPP

#include <cstddef>

namespace stemkit::batch {

class ByteSink {
 public:
  // Writes all of `size` bytes; on failure returns false with errno set.
  virtual bool write_all(const char* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_BYTE_SINK_HPP
