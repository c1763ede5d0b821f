// What the engine makes of its input: the modes of the stemkit program and of the library's
// batch calls.
#ifndef STEMKIT_ENGINE_MODE_HPP
#define STEMKIT_ENGINE_MODE_HPP

namespace stemkit::batch {

// What each input line or word becomes. Adding a mode: a value here, a row in the flag
// table (filter/options.cpp) and a case in the transform (engine/transform.cpp).
enum class Mode {
  words,  // one word a line, its stem a line
  pairs,  // one word a line, "word<TAB>stem" a line
  text,   // running text, each word replaced by its stem
};

}  // namespace stemkit::batch

#endif  // STEMKIT_ENGINE_MODE_HPP
