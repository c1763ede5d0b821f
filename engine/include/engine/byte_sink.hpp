// Somewhere bytes are written to in order: the output file, or a test's stand-in for it.
#ifndef STEMKIT_ENGINE_BYTE_SINK_HPP
#define STEMKIT_ENGINE_BYTE_SINK_HPP

#include <cstddef>

namespace stemkit::engine {

class ByteSink {
 public:
  // Writes all of `size` bytes; on failure returns false with errno set.
  virtual bool write_all(const char* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

}  // namespace stemkit::engine

#endif  // STEMKIT_ENGINE_BYTE_SINK_HPP
