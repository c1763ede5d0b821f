// stemkit._core: the stemmer for Python, over the library's public API (<stemkit/stemkit.hpp>):
// its Stemmer with the lists, its stem cache, its --text rule, explanations, conflation
// classes and fingerprints. Nothing here stems a word by itself; what is here moves words
// between Python objects and the library, with as little as possible under the interpreter
// lock.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "stemkit/stemkit.hpp"

namespace py = pybind11;

namespace {

// Running text goes to the library's text stream in pieces of about this size, cut after an
// ASCII byte that is not a letter, so that a str's piece is encoded and decoded while it is
// in the processor's cache.
constexpr std::size_t text_piece_bytes = std::size_t{64} << 10;

// On the main thread, where Python handles signals, stem_text looks for one (Ctrl-C) after
// each this much of its input: taking the interpreter lock can wait for another thread.
constexpr std::size_t text_bytes_between_signal_checks = std::size_t{4} << 20;

// stem_words works through its input in blocks of this many words: the block's objects are
// read with the interpreter lock held, stemmed without it, then put into the result.
constexpr std::size_t words_per_block = 16384;
// A block also ends once its words hold this many bytes, so that its stems stay small.
constexpr std::size_t bytes_per_block = std::size_t{1} << 20;
// The distinct stems, their bytes and the distinct words whose stems' numbers a table of stem
// objects holds at most. Within a stem_words call the table starts afresh past the first
// limits, so that it holds no more than a result of that many distinct words does; a table
// kept for the calls that follow, past the second, scaled up for a call of many words
// (stems_kept_after_call), and stem()'s past the third.
struct StemLimits {
  std::size_t stems;
  std::size_t stem_bytes;
  std::size_t words;
};
// Those within a call are a block short of powers of two: the library's tables double as they
// pass one, and a table that a block took past the limit would double just before it is let go.
constexpr StemLimits stem_limits_in_call{(std::size_t{1} << 19) - words_per_block,
                                         std::size_t{16} << 20,
                                         (std::size_t{1} << 20) - words_per_block};
constexpr StemLimits stem_limits_between_calls{std::size_t{1} << 16, std::size_t{4} << 20,
                                               std::size_t{1} << 17};
constexpr StemLimits single_word_stem_limits{std::size_t{1} << 14, std::size_t{1} << 20,
                                             std::size_t{1} << 16};
// A table kept after a call of many words may hold a stem for every this many words of the
// call, up to the limits within a call: what a Stemmer keeps (a few hundred bytes a stem) grows
// with the calls it serves, bounded by what those calls held while they ran, and a service
// that stems large batches makes each stem's object once rather than once a call.
constexpr std::size_t words_per_kept_stem = 4;

StemLimits stems_kept_after_call(std::size_t words) {
  const std::size_t scale =
      std::max<std::size_t>(1, words / (words_per_kept_stem * stem_limits_between_calls.stems));
  const auto scaled = [scale](std::size_t between, std::size_t in_call) {
    return std::min(in_call, between * scale);
  };
  return {scaled(stem_limits_between_calls.stems, stem_limits_in_call.stems),
          scaled(stem_limits_between_calls.stem_bytes, stem_limits_in_call.stem_bytes),
          scaled(stem_limits_between_calls.words, stem_limits_in_call.words)};
}
// How many words ahead an object is fetched before its reference count is changed.
constexpr std::size_t prefetch_distance = 32;

[[noreturn]] void throw_python_error() {
  throw py::error_already_set();
}

std::string type_name(PyObject* object) {
  return Py_TYPE(object)->tp_name;
}

// A new list of the items of an iterable. An object that cannot be iterated raises a
// TypeError saying what `function` expected; an error raised while iterating passes through.
py::object list_of(PyObject* iterable, const char* function, const char* expected) {
  PyObject* list = PySequence_List(iterable);
  if (list != nullptr) return py::reinterpret_steal<py::object>(list);
  if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
    py::error_already_set raised;  // takes the error, so that the object can be asked
    if (PyObject_HasAttrString(iterable, "__iter__") == 0 && PySequence_Check(iterable) == 0) {
      throw py::type_error(std::string("stemkit.") + function + ": expected " + expected +
                           ", got " + type_name(iterable));
    }
    throw raised;
  }
  throw_python_error();
}

// A word as the stemmer sees it: its bytes, or no bytes when it cannot be an ASCII word.
struct WordView {
  const char* data = nullptr;
  std::size_t size = 0;
  bool is_bytes = false;
  bool stemmable = false;  // false: holds a character beyond ASCII, so rejected as it is
};

// Views a str or bytes object; false for any other type. Reads only what never changes in
// an object, so it needs no interpreter lock, but a str must be ready (PyUnicode_READY). A
// str that is not all ASCII holds a character that is not a letter A-Z or a-z (lone
// surrogates included), so it needs no encoding: the stemmer would reject it.
bool view_word(PyObject* object, WordView& view) {
  if (PyUnicode_Check(object)) {
    view.is_bytes = false;
    view.stemmable = PyUnicode_IS_ASCII(object) != 0;
    if (view.stemmable) {
      view.data = static_cast<const char*>(PyUnicode_DATA(object));
      view.size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object));
    }
    return true;
  }
  if (PyBytes_Check(object)) {
    view.is_bytes = true;
    view.stemmable = true;
    view.data = PyBytes_AS_STRING(object);
    view.size = static_cast<std::size_t>(PyBytes_GET_SIZE(object));
    return true;
  }
  return false;
}

// The same for a word handled with the interpreter lock held, which readies a str first.
bool view_word_locked(PyObject* object, WordView& view) {
  if (PyUnicode_Check(object) && PyUnicode_READY(object) != 0) throw_python_error();
  return view_word(object, view);
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// A str or a bytes object holding `bytes`; a str of bytes beyond ASCII (a readable form such
// as "café") is decoded from UTF-8 with surrogateescape.
PyObject* new_word_object(std::string_view bytes, bool as_bytes) {
  if (as_bytes) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  }
  if (!is_ascii(bytes)) {
    return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                "surrogateescape");
  }
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
  if (text != nullptr && !bytes.empty())
    std::memcpy(PyUnicode_DATA(text), bytes.data(), bytes.size());
  return text;
}

// Asks for huge pages for the memory of a large result that is about to be written: taking a
// fresh 100 MB a 4 KiB page at a time costs about as much as stemming the text in it. Only
// advice; the system may ignore it.
void prefer_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  if (bytes < 4 * huge_page) return;
  // The whole huge pages inside the memory.
  const std::size_t skip =
      (huge_page - reinterpret_cast<std::uintptr_t>(data) % huge_page) % huge_page;
  const std::size_t length = (bytes - skip) & ~(huge_page - 1);
  if (length != 0) madvise(static_cast<char*>(data) + skip, length, MADV_HUGEPAGE);
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

// The UTF-8 bytes of running text given as str or bytes. A str is encoded with
// surrogateescape: U+DC80..U+DCFF stand for the bytes 0x80..0xFF that are not UTF-8, as
// Python reads them with errors="surrogateescape"; any other lone surrogate cannot be
// encoded and raises UnicodeEncodeError.
class TextBytes {
 public:
  TextBytes(py::handle text, const char* function) {
    PyObject* object = text.ptr();
    if (PyBytes_Check(object)) {
      holder_ = py::reinterpret_borrow<py::object>(text);
      is_bytes_ = true;
    } else if (PyUnicode_Check(object)) {
      if (PyUnicode_READY(object) != 0) throw_python_error();
      is_ascii_ = PyUnicode_IS_ASCII(object) != 0;
      if (is_ascii_) {
        holder_ = py::reinterpret_borrow<py::object>(text);
        data_ = static_cast<const char*>(PyUnicode_DATA(object));
        size_ = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object));
        return;
      }
      holder_ = py::reinterpret_steal<py::object>(
          PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape"));
      if (!holder_) throw_python_error();
    } else {
      throw py::type_error(std::string("stemkit.") + function +
                           ": expected the text as str or bytes, got " + type_name(object));
    }
    data_ = PyBytes_AS_STRING(holder_.ptr());
    size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(holder_.ptr()));
  }

  std::string_view bytes() const { return {data_, size_}; }
  bool is_bytes() const { return is_bytes_; }

  // Where the output goes: for bytes and for an ASCII str, straight into the object to be
  // returned, made with room for `capacity` bytes, grown when the output needs more and cut
  // to size by finish(); for any other str, into a buffer that finish() decodes. Made and
  // finished with the interpreter lock held.
  class Output {
   public:
    // `beyond_ascii`: the output may hold bytes beyond ASCII that the input has not (readable
    // forms), so a str's output is decoded.
    Output(const TextBytes& text, std::size_t capacity, bool beyond_ascii = false)
        : decode_(!text.is_bytes_ && (!text.is_ascii_ || beyond_ascii)), is_bytes_(text.is_bytes_) {
      if (decode_) {
        buffer_.reserve(capacity);
        return;
      }
      object_ = py::reinterpret_steal<py::object>(new_object(capacity));
      if (!object_) throw_python_error();
      capacity_ = capacity;
      to_ = data();
      prefer_huge_pages(to_, capacity);
    }

    // Appends bytes without the interpreter lock; takes it only to grow the object.
    void append(const char* bytes, std::size_t size) {
      if (decode_) {
        buffer_.append(bytes, size);
        return;
      }
      if (capacity_ - size_ < size) grow(size_ + size);
      if (size != 0) std::memcpy(to_ + size_, bytes, size);
      size_ += size;
    }

    py::object finish() {
      if (decode_) {
        PyObject* text = PyUnicode_DecodeUTF8(
            buffer_.data(), static_cast<Py_ssize_t>(buffer_.size()), "surrogateescape");
        if (text == nullptr) throw_python_error();
        return py::reinterpret_steal<py::object>(text);
      }
      if (!is_bytes_) to_[size_] = '\0';
      resize(size_);
      return std::move(object_);
    }

   private:
    PyObject* new_object(std::size_t capacity) const {
      const auto size = static_cast<Py_ssize_t>(capacity);
      return is_bytes_ ? PyBytes_FromStringAndSize(nullptr, size) : PyUnicode_New(size, 127);
    }
    char* data() const {
      return is_bytes_ ? PyBytes_AS_STRING(object_.ptr())
                       : static_cast<char*>(PyUnicode_DATA(object_.ptr()));
    }
    // Needs the interpreter lock. The object is this output's alone, so it may be resized.
    void resize(std::size_t capacity) {
      PyObject* object = object_.release().ptr();
      const auto size = static_cast<Py_ssize_t>(capacity);
      const int failed =
          is_bytes_ ? _PyBytes_Resize(&object, size) : PyUnicode_Resize(&object, size);
      if (failed != 0) {
        // A bytes object that cannot grow is released (null here); a str stays as it was.
        object_ = py::reinterpret_steal<py::object>(object);
        throw_python_error();
      }
      object_ = py::reinterpret_steal<py::object>(object);
      capacity_ = capacity;
      to_ = data();
    }
    void grow(std::size_t needed) {
      const py::gil_scoped_acquire locked;
      resize(std::max(needed, 2 * capacity_));
    }

    bool decode_;
    bool is_bytes_;
    std::string buffer_;
    py::object object_;
    char* to_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

 private:
  py::object holder_;  // keeps the bytes alive
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool is_bytes_ = false;
  bool is_ascii_ = false;
};

// Where the next piece of text[0, size) from `start` ends: after the first ASCII character at
// or past start + piece_bytes that is neither a letter nor a carriage return (so no
// word, no UTF-8 sequence and no CR LF is cut), or at the end of the text. `Unit` is a byte
// or a character of a str's own width.
template <typename Unit>
std::size_t piece_end(const Unit* text, std::size_t size, std::size_t start,
                      std::size_t piece_bytes) {
  if (size - start <= piece_bytes) return size;
  for (std::size_t i = start + piece_bytes; i < size; ++i) {
    const auto unit = static_cast<std::uint32_t>(text[i]);
    const bool letter = (unit | 0x20) >= 'a' && (unit | 0x20) <= 'z';
    if (unit < 0x80 && !letter && unit != '\r') return i + 1;
  }
  return size;
}

bool escapes_a_byte(std::uint32_t character) {
  return character >= 0xDC80 && character <= 0xDCFF;
}

std::size_t utf8_length(std::uint32_t character) {
  if (character < 0x80 || escapes_a_byte(character)) return 1;
  if (character < 0x800) return 2;
  return character < 0x10000 ? 3 : 4;
}

// Whether the 16 units at `units` are all ASCII.
template <typename Unit>
bool sixteen_ascii(const Unit* units) {
  std::uint32_t any = 0;
  for (std::size_t k = 0; k < 16; ++k) any |= static_cast<std::uint32_t>(units[k]);
  return any < 0x80;
}

// Writes at the start of `out` the bytes that encoding units[0, count) to UTF-8 with
// surrogateescape gives, setting `size` to how many, and appends to `kept` each character of
// 0x80 and above, in order. `out` only grows (a resize fills what it adds), so it is reused
// from piece to piece. False, having stopped, when the characters need the codec itself: a
// surrogate that escapes no byte (the codec raises), or two escaped bytes side by side
// (which decoding may join into one character).
template <typename Unit>
bool encode_piece(const Unit* units, std::size_t count, std::string& out, std::size_t& size,
                  std::vector<Unit>& kept) {
  if (out.size() < 4 * count) out.resize(4 * count);
  char* to = out.data();
  for (std::size_t i = 0; i < count;) {
    if (count - i >= 16 && sixteen_ascii(units + i)) {
      for (std::size_t k = 0; k < 16; ++k) to[k] = static_cast<char>(units[i + k]);
      to += 16;
      i += 16;
      continue;
    }
    const auto character = static_cast<std::uint32_t>(units[i]);
    if (character < 0x80) {
      *to++ = static_cast<char>(character);
      ++i;
      continue;
    }
    kept.push_back(units[i]);
    if (character < 0x800) {
      *to++ = static_cast<char>(0xC0 | (character >> 6));
    } else if (character >= 0xD800 && character < 0xE000) {
      if (!escapes_a_byte(character)) return false;
      if (i + 1 < count && escapes_a_byte(static_cast<std::uint32_t>(units[i + 1]))) return false;
      *to++ = static_cast<char>(character - 0xDC00);
      ++i;
      continue;
    } else if (character < 0x10000) {
      *to++ = static_cast<char>(0xE0 | (character >> 12));
      *to++ = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (character >> 18));
      *to++ = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    }
    *to++ = static_cast<char>(0x80 | (character & 0x3F));
    ++i;
  }
  size = static_cast<std::size_t>(to - out.data());
  return true;
}

// Writes at `to` the characters of bytes[0, size), output of the text stream for pieces that
// encode_piece() made: the --text rule keeps every byte of 0x80 and above as it is and in
// order, so those bytes are the encodings of the characters of `kept` from `next_kept` on,
// one after another, and each is put back as its character. Returns where the characters
// end.
template <typename Unit>
Unit* decode_piece(const char* bytes, std::size_t size, const std::vector<Unit>& kept,
                   std::size_t& next_kept, Unit* to) {
  for (std::size_t i = 0; i < size;) {
    if (size - i >= 16) {
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      std::memcpy(&low, bytes + i, 8);
      std::memcpy(&high, bytes + i + 8, 8);
      if (((low | high) & 0x8080808080808080ULL) == 0) {
        for (std::size_t k = 0; k < 16; ++k) to[k] = static_cast<unsigned char>(bytes[i + k]);
        to += 16;
        i += 16;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      *to++ = byte;
      ++i;
      continue;
    }
    if (next_kept == kept.size())
      throw std::logic_error("stemkit: the text stream made a character");
    const Unit character = kept[next_kept++];
    *to++ = character;
    i += utf8_length(static_cast<std::uint32_t>(character));
  }
  return to;
}

// The Python objects of the stems that the library's Stemmer::DistinctStems numbers: each
// distinct stem made into a str or a bytes object once, on first use, and kept with its
// number, so that calls in a row make it once.
class StemObjects {
 public:
  explicit StemObjects(stemkit::Stemmer::DistinctStems stems) : stems_(std::move(stems)) {}
  StemObjects(const StemObjects&) = delete;
  StemObjects& operator=(const StemObjects&) = delete;
  // Needs the interpreter lock.
  ~StemObjects() {
    hand_out_references();
    release();
  }

  stemkit::Stemmer::DistinctStems& stems() { return stems_; }

  // Makes room to count the uses, as a str or as bytes, of every stem numbered so far.
  // Touches no object.
  void track_numbered(bool is_bytes) {
    std::vector<Use>& uses = uses_[is_bytes ? 1 : 0];
    if (uses.size() < stems_.size()) uses.resize(stems_.size(), Use{nullptr, 0});
  }

  // Fetches what use() will read for `number` (any number, rejected included).
  void prefetch(std::uint32_t number, bool is_bytes) const {
    // 0 for a number with `unchanged` set, which use() is not given: no branch to mispredict.
    const std::uint32_t valid = number & ((number >> 31) - 1);
    const std::vector<Use>& uses = uses_[is_bytes ? 1 : 0];
    if (valid < uses.size()) __builtin_prefetch(&uses[valid], 1);
  }

  // Counts one more reference to stem `number` as a str, or as bytes, for the call and
  // returns its object if it was made, else null. Touches no object, so it needs no
  // interpreter lock.
  PyObject* use(std::uint32_t number, bool is_bytes) {
    Use& use = uses_[is_bytes ? 1 : 0][number];
    if (use.count++ == 0) used_.push_back(Used{number, is_bytes});
    return use.object;
  }

  // The object of stem `number`, made now if it has none; its own reference is the table's.
  // Needs the interpreter lock.
  PyObject* object_of(std::uint32_t number, bool is_bytes) {
    track_numbered(is_bytes);
    Use& use = uses_[is_bytes ? 1 : 0][number];
    if (use.object == nullptr) {
      PyObject* made = new_word_object(stems_[number], is_bytes);
      if (made == nullptr) throw_python_error();
      use.object = made;
    }
    return use.object;
  }

  // Gives each stem object at once the references that use() counted, one change to its
  // reference count for the call rather than one for each word. Until then the result holds
  // references it has not counted, which the table's own keeps from mattering; so this
  // runs before the table lets an object go, and before a result that a failure leaves is
  // let go. Needs the interpreter lock.
  void hand_out_references() noexcept {
    for (const Used& used : used_) {
      Use& use = uses_[used.is_bytes ? 1 : 0][used.number];
      // A count without an object is of words that a failure left without their stem.
      if (use.object != nullptr) {
        Py_SET_REFCNT(use.object, Py_REFCNT(use.object) + static_cast<Py_ssize_t>(use.count));
      }
      use.count = 0;
    }
    used_.clear();
  }

  // Whether it holds more than `limits` allow.
  bool holds_more_than(const StemLimits& limits) const {
    return stems_.size() > limits.stems || stems_.stem_bytes() > limits.stem_bytes ||
           stems_.words() > limits.words;
  }

  // Lets go of every stem and its object (the result keeps the references it holds).
  // Needs the interpreter lock.
  void forget() {
    hand_out_references();
    release();
    stems_.clear();
  }

 private:
  void release() {
    for (std::vector<Use>& uses : uses_) {
      for (const Use& use : uses) Py_XDECREF(use.object);
      uses.clear();
      uses.shrink_to_fit();
    }
    used_.clear();
  }

  stemkit::Stemmer::DistinctStems stems_;
  // For each stem, as a str ([0]) and as bytes ([1]): its object, which holds one reference
  // of its own, and the references the block being stemmed takes.
  struct Use {
    PyObject* object;
    std::uint32_t count;
  };
  std::vector<Use> uses_[2];
  struct Used {
    std::uint32_t number;
    bool is_bytes;
  };
  std::vector<Used> used_;  // the stems the block uses
};

// Drops the references a block holds when it is left by an exception.
struct OwnedObjects {
  std::vector<PyObject*> objects;
  OwnedObjects() = default;
  OwnedObjects(const OwnedObjects&) = delete;
  OwnedObjects& operator=(const OwnedObjects&) = delete;
  ~OwnedObjects() { clear(); }
  void clear() {
    for (std::size_t k = 0; k < objects.size(); ++k) {
      if (k + prefetch_distance < objects.size() && objects[k + prefetch_distance] != nullptr) {
        __builtin_prefetch(objects[k + prefetch_distance], 1);
      }
      Py_XDECREF(objects[k]);
    }
    objects.clear();
  }
};

// The thread Python handles signals on, found when the module is imported.
unsigned long signal_thread = 0;

// Looks for a signal (Ctrl-C) now and then during work done without the interpreter lock,
// taking the lock to do it, on the thread that handles signals only (elsewhere Python would
// not run the handler). interrupted() is true once a handler raised: the error is set.
class SignalWatch {
 public:
  bool interrupted(std::size_t bytes_done) {
    if (!on_signal_thread_) return false;
    since_check_ += bytes_done;
    if (since_check_ < text_bytes_between_signal_checks) return false;
    since_check_ = 0;
    const py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
  }

 private:
  bool on_signal_thread_ = PyThread_get_thread_ident() == signal_thread;
  std::size_t since_check_ = 0;
};

// How stem_text and stem_words write a stem: keep_case and readable forms, as the library's
// TextOptions hold them.
struct StemOptions {
  stemkit::TextOptions text;
  bool has_forms = false;
  bool forms_beyond_ascii = false;  // some form holds a byte beyond ASCII

  bool rewrites() const { return text.keep_case || has_forms; }
};

// The UTF-8 bytes (surrogateescape) of a str, or a bytes object's bytes, in a readable map;
// TypeError naming `what` for anything else.
std::string readable_bytes(py::handle value, const std::string& what) {
  if (PyBytes_Check(value.ptr())) {
    return {PyBytes_AS_STRING(value.ptr()),
            static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr()))};
  }
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(what + " is of type " + type_name(value.ptr()) +
                         "; expected str or bytes");
  }
  const auto encoded = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
  if (!encoded) throw_python_error();
  return {PyBytes_AS_STRING(encoded.ptr()),
          static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr()))};
}

// `readable`: None, or a mapping of stem to form, or to (form, count) as display_forms()
// gives; the library checks it as --readable checks its file (an entry's position is its line).
StemOptions stem_options(bool keep_case, py::handle readable, const char* function) {
  StemOptions options;
  options.text.keep_case = keep_case;
  if (readable.is_none()) return options;
  const std::string where = std::string("stemkit.") + function + ": readable";
  if (PyMapping_Check(readable.ptr()) == 0 ||
      PyObject_HasAttrString(readable.ptr(), "items") == 0) {
    throw py::type_error(where + " expects a mapping of stem to form, such as display_forms() " +
                         "gives, got " + type_name(readable.ptr()));
  }
  std::vector<stemkit::DisplayForm> forms;
  const py::object items = py::reinterpret_borrow<py::object>(readable).attr("items")();
  for (const py::handle pair : items) {
    const auto entry = py::reinterpret_borrow<py::tuple>(pair);
    const std::string what = where + ": the stem " + py::repr(entry[0]).cast<std::string>();
    py::object form = entry[1];
    std::uint64_t count = 0;
    if (PyTuple_Check(form.ptr())) {
      const auto form_and_count = py::reinterpret_borrow<py::tuple>(form);
      if (form_and_count.size() != 2)
        throw py::type_error(what + " has a tuple that is not (form, count)");
      const py::object given = form_and_count[1];
      const long long value = PyLong_Check(given.ptr()) ? PyLong_AsLongLong(given.ptr()) : -1;
      if (value == -1 && PyErr_Occurred() != nullptr) PyErr_Clear();
      if (value < 0) {
        throw py::value_error(what + " has the count " + py::repr(given).cast<std::string>() +
                              "; expected an int of 0 or more");
      }
      count = static_cast<std::uint64_t>(value);
      form = form_and_count[0];
    }
    forms.push_back(
        {readable_bytes(entry[0], what), readable_bytes(form, what + ": its form"), count});
    options.forms_beyond_ascii = options.forms_beyond_ascii || !is_ascii(forms.back().form);
  }
  try {
    options.text.readable = stemkit::ReadableForms::from_forms(forms, "readable");
  } catch (const stemkit::Error& error) {
    throw py::value_error(std::string("stemkit.") + function + ": " + error.what());
  }
  options.has_forms = !forms.empty();
  return options;
}

// A stemmer with its protect and override lists: the library's Stemmer, which holds the
// lists and a stem cache made for sharing. Any number of threads may use one at once.
class Core {
 public:
  // `lists`: (kind, text, source) with kind "protect" or "override", the text in the list
  // format of the stemkit program and `source` the name errors and explanations give.
  explicit Core(const py::iterable& lists) {
    // Each list is read alone first, so that an error names its own source and line; then
    // all of a kind in one text, each list's lines numbered from `first_line` there.
    std::string protected_words;
    std::string overrides;
    for (const py::handle item : lists) {
      const auto list = item.cast<py::tuple>();
      if (list.size() != 3) throw py::value_error("stemkit: a word list is (kind, text, source)");
      List entry{list[0].cast<std::string>() == "protect", list[1].cast<std::string>(),
                 list[2].cast<std::string>(), 0, 0};
      if (!entry.is_protect && list[0].cast<std::string>() != "override") {
        throw py::value_error("stemkit: a word list is \"protect\" or \"override\"");
      }
      if (!entry.text.empty() && entry.text.back() != '\n') entry.text += '\n';
      std::string& all = entry.is_protect ? protected_words : overrides;
      entry.first_line = static_cast<std::int32_t>(std::count(all.begin(), all.end(), '\n')) + 1;
      entry.lines =
          static_cast<std::int32_t>(std::count(entry.text.begin(), entry.text.end(), '\n'));
      try {
        static_cast<void>(alone(entry));
      } catch (const stemkit::Error& error) {
        throw py::value_error(error.what());
      }
      all += entry.text;
      lists_.push_back(std::move(entry));
    }
    try {
      stemmer_ = stemkit::Stemmer::from_list_texts(protected_words, "lists", overrides, "lists");
    } catch (const stemkit::Error& error) {
      throw py::value_error(error.what());
    }
  }

  std::size_t list_count() const { return lists_.size(); }
  std::string fingerprint() const { return stemmer_.fingerprint(); }

  // Every call holds the interpreter lock throughout, so one table of stems and their
  // objects serves them all: a word met before costs a lookup, and its stem's object is
  // made once.
  py::object stem(py::handle word) {
    WordView view;
    if (!view_word_locked(word.ptr(), view)) {
      throw py::type_error("stemkit.stem: expected a word as str or bytes, got " +
                           type_name(word.ptr()));
    }
    if (!view.stemmable) return py::none();
    const std::string_view bytes(view.data, view.size);
    std::uint32_t number = 0;
    if (!word_stems_) word_stems_.emplace(stemmer_.distinct_stems());
    word_stems_->stems().stem_words(std::span(&bytes, 1), std::span(&number, 1));
    if ((number & stemkit::Stemmer::DistinctStems::unchanged) != 0) {
      return number == stemkit::Stemmer::DistinctStems::rejected
                 ? py::none()
                 : py::reinterpret_borrow<py::object>(word);
    }
    auto stem = py::reinterpret_borrow<py::object>(word_stems_->object_of(number, view.is_bytes));
    if (word_stems_->holds_more_than(single_word_stem_limits)) word_stems_->forget();
    return stem;
  }

  // A list or tuple is read where it is; any other iterable a block at a time, each block's
  // words let go once stemmed, so that only the result grows with the input.
  py::list stem_words(py::handle words, bool keep_case, py::handle readable) {
    const StemOptions options = stem_options(keep_case, readable, "stem_words");
    PyObject* input = words.ptr();
    if (PyUnicode_Check(input) || PyBytes_Check(input)) {
      throw py::type_error(
          std::string("stemkit.stem_words: expected an iterable of words, got one ") +
          type_name(input) + "; stem() takes a single word");
    }
    const bool is_list = PyList_Check(input) != 0;
    const bool is_sequence = is_list || PyTuple_Check(input) != 0;
    py::object iterator;
    Py_ssize_t count = 0;
    if (is_sequence) {
      count = is_list ? PyList_GET_SIZE(input) : PyTuple_GET_SIZE(input);
    } else {
      iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(input));
      if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) == 0) throw_python_error();
        PyErr_Clear();
        throw py::type_error("stemkit.stem_words: expected an iterable of str or bytes, got " +
                             type_name(input));
      }
    }
    auto result = py::reinterpret_steal<py::list>(PyList_New(count));
    if (!result) throw_python_error();
    if (is_sequence) {
      prefer_huge_pages(&PyList_GET_ITEM(result.ptr(), 0),
                        sizeof(PyObject*) * static_cast<std::size_t>(count));
    }

    // The stems' objects that an earlier call made, if one has ended since: calls in a row
    // make each stem's object once, calls at once each have their own. Stems rewritten by
    // the options are numbered apart.
    std::unique_ptr<StemObjects> taken;
    const bool shared = !options.rewrites();
    if (shared && !spare_stems_.empty()) {
      taken = std::move(spare_stems_.back());
      spare_stems_.pop_back();
    } else {
      taken = std::make_unique<StemObjects>(stemmer_.distinct_stems(options.text));
    }
    StemObjects& stems = *taken;
    OwnedObjects block;
    std::vector<WordView> views;
    std::vector<std::string_view> stemmable;  // the block's words as the stemmer sees them
    std::vector<std::uint32_t> numbers;       // their stems' numbers
    std::vector<std::size_t> unmade;          // words whose stem's object is made after the block
    std::vector<PyObject*> ahead;             // the next block's objects as the list held them
    Py_ssize_t start = 0;                     // the words stemmed so far
    for (;;) {
      // With the lock: a reference to each word of the block, which keeps it alive without
      // the lock, and each str readied.
      block.objects.clear();
      if (is_sequence) {
        // The block's slice of the list or tuple, as it is now.
        const Py_ssize_t end =
            std::min<Py_ssize_t>(count, start + static_cast<Py_ssize_t>(words_per_block));
        if (is_list && end > PyList_GET_SIZE(input)) {
          PyErr_SetString(PyExc_RuntimeError,
                          "stemkit.stem_words: the list changed size while being stemmed");
          throw py::error_already_set();
        }
        PyObject* const* const all =
            is_list ? &PyList_GET_ITEM(input, 0) : &PyTuple_GET_ITEM(input, 0);
        block.objects.assign(all + start, all + end);
        // The next block's objects, to be fetched while this one is stemmed: only ever
        // prefetched, which is harmless even if they are gone by then.
        ahead.assign(all + end, all + std::min<Py_ssize_t>(
                                          count, end + static_cast<Py_ssize_t>(words_per_block)));
        for (std::size_t k = 0; k < block.objects.size(); ++k) {
          if (k + prefetch_distance < block.objects.size())
            __builtin_prefetch(block.objects[k + prefetch_distance], 1);
          PyObject* item = block.objects[k];
          Py_INCREF(item);
          if (PyUnicode_Check(item) && PyUnicode_READY(item) != 0) throw_python_error();
        }
      } else {
        // The next words of the iterator, until the block holds enough of them or of their
        // bytes.
        std::size_t block_bytes = 0;
        while (block.objects.size() < words_per_block && block_bytes < bytes_per_block) {
          PyObject* item = PyIter_Next(iterator.ptr());
          if (item == nullptr) {
            if (PyErr_Occurred() != nullptr) throw_python_error();
            break;
          }
          block.objects.push_back(item);
          if (PyUnicode_Check(item)) {
            if (PyUnicode_READY(item) != 0) throw_python_error();
            block_bytes += static_cast<std::size_t>(PyUnicode_GET_LENGTH(item));
          } else if (PyBytes_Check(item)) {
            block_bytes += static_cast<std::size_t>(PyBytes_GET_SIZE(item));
          }
        }
      }
      const std::size_t size = block.objects.size();
      if (size == 0) break;
      // Where the block's results go: into the result itself for a list or tuple, into a
      // list of the block's own that joins the result for any other iterable.
      py::list block_result;
      if (!is_sequence) {
        block_result = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(size)));
        if (!block_result) throw_python_error();
      }
      // The block's own list is let go at the end of the block, so the references it holds
      // are counted before, however the block ends; a list or tuple's result is counted once
      // for the whole call.
      struct CountedWithBlock {
        StemObjects* stems;
        ~CountedWithBlock() {
          if (stems != nullptr) stems->hand_out_references();
        }
      } const counted{is_sequence ? nullptr : &stems};
      PyObject** const slots = is_sequence ? &PyList_GET_ITEM(result.ptr(), start)
                                           : &PyList_GET_ITEM(block_result.ptr(), 0);
      std::size_t bad_item = size;
      unmade.clear();
      {
        // Without the lock: view the words, stem those that may be words through the
        // library's batch call and its cache, and put each word or its stem into the
        // result where the stem's object exists.
        const py::gil_scoped_release unlocked;
        views.resize(size);
        stemmable.resize(size);
        bool any_bytes = false;
        for (std::size_t k = 0; k < size; ++k) {
          if (!view_word(block.objects[k], views[k])) {
            bad_item = k;
            break;
          }
          any_bytes = any_bytes || views[k].is_bytes;
          // A str beyond ASCII has no bytes to look at; a byte that is no letter stands in.
          stemmable[k] = views[k].stemmable ? std::string_view(views[k].data, views[k].size)
                                            : std::string_view("\x80", 1);
        }
        if (bad_item == size) {
          numbers.resize(size);
          stems.stems().stem_words(stemmable, numbers);
          stems.track_numbered(false);
          if (any_bytes) stems.track_numbered(true);
          for (std::size_t k = 0; k < size; ++k) {
            if (k + prefetch_distance < size) {
              stems.prefetch(numbers[k + prefetch_distance], views[k + prefetch_distance].is_bytes);
            }
            const std::uint32_t number = numbers[k];
            // Set for a rejected word too: either way the word itself goes into the result,
            // its reference moved there.
            if ((number & stemkit::Stemmer::DistinctStems::unchanged) != 0) {
              slots[k] = std::exchange(block.objects[k], nullptr);
            } else if (PyObject* made = stems.use(number, views[k].is_bytes)) {
              slots[k] = made;
            } else {
              unmade.push_back(k);
            }
          }
          // Only the words that stems replaced hold a reference still: put side by side, with
          // no branch on which they are, so that letting them go with the lock held is not
          // slowed by mispredicted branches.
          std::size_t replaced = 0;
          for (PyObject* const object : block.objects) {
            block.objects[replaced] = object;
            replaced += object != nullptr ? 1 : 0;
          }
          block.objects.resize(replaced);
          for (PyObject* const object : ahead) __builtin_prefetch(object, 1);
        }
      }
      if (bad_item != size) {
        PyObject* item = block.objects[bad_item];
        throw py::type_error(
            "stemkit.stem_words: item " +
            std::to_string(start + static_cast<Py_ssize_t>(bad_item)) + " is " +
            (item == Py_None ? std::string("None") : "of type " + type_name(item)) +
            "; expected str or bytes");
      }
      // With the lock: the stems' references, the stems first met in this block, and the
      // words that their stems replaced let go.
      for (const std::size_t k : unmade) slots[k] = stems.object_of(numbers[k], views[k].is_bytes);
      block.clear();
      if (!is_sequence) {
        const auto end = static_cast<Py_ssize_t>(PyList_GET_SIZE(result.ptr()));
        if (PyList_SetSlice(result.ptr(), end, end, block_result.ptr()) != 0) throw_python_error();
      }
      if (stems.holds_more_than(stem_limits_in_call)) stems.forget();
      start += static_cast<Py_ssize_t>(size);
      if (PyErr_CheckSignals() != 0) throw_python_error();
    }
    stems.hand_out_references();
    // Kept for the next call only while small for the call; a call that failed lets its table
    // go.
    if (shared && !stems.holds_more_than(stems_kept_after_call(static_cast<std::size_t>(start)))) {
      spare_stems_.push_back(std::move(taken));
    }
    return result;
  }

  py::object stem_text(py::handle text, bool keep_case, py::handle readable) {
    const StemOptions options = stem_options(keep_case, readable, "stem_text");
    PyObject* object = text.ptr();
    // The text's own width holds only its own characters beyond ASCII.
    if (PyUnicode_Check(object) && !options.forms_beyond_ascii) {
      if (PyUnicode_READY(object) != 0) throw_python_error();
      if (PyUnicode_IS_ASCII(object) == 0) {
        py::object stemmed;
        switch (PyUnicode_KIND(object)) {
          case PyUnicode_1BYTE_KIND:
            stemmed = stem_text_in_its_width<Py_UCS1>(object, options.text);
            break;
          case PyUnicode_2BYTE_KIND:
            stemmed = stem_text_in_its_width<Py_UCS2>(object, options.text);
            break;
          default:
            stemmed = stem_text_in_its_width<Py_UCS4>(object, options.text);
            break;
        }
        if (stemmed) return stemmed;
      }
    }
    const TextBytes input(text, "stem_text");
    const std::string_view bytes = input.bytes();
    // A readable form may be longer than its stem; the output grows when it must.
    TextBytes::Output output(input, bytes.size() + 1, options.forms_beyond_ascii);
    bool interrupted = false;
    {
      // Without the lock, a piece at a time through the library's text stream, its output
      // straight into the result.
      const py::gil_scoped_release unlocked;
      stemkit::Stemmer::TextStream stream = stemmer_.stream_text(
          [&output](std::string_view piece) { output.append(piece.data(), piece.size()); },
          options.text);
      SignalWatch signals;
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = piece_end(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size(), start, text_piece_bytes);
        stream.write(bytes.substr(start, end - start));
        interrupted = signals.interrupted(end - start);
        if (interrupted) break;
        start = end;
      }
      if (!interrupted) stream.finish();
    }
    if (interrupted) throw_python_error();
    return output.finish();
  }

  // stem_text for a str that is not all ASCII, in the str's own width: each piece is encoded
  // to UTF-8 here, stemmed by the text stream, and its output turned back into characters of
  // that width straight into the result, so the whole text is never encoded or decoded by
  // the codec. Every character beyond ASCII comes through unchanged and in order (the --text
  // rule changes only words of ASCII letters), so the result has the same width. Null when
  // the text needs the codec (see encode_piece()).
  template <typename Unit>
  py::object stem_text_in_its_width(PyObject* text, const stemkit::TextOptions& options) {
    const auto* const units = static_cast<const Unit*>(PyUnicode_DATA(text));
    const auto count = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    const Py_UCS4 widest = PyUnicode_MAX_CHAR_VALUE(text);
    std::size_t capacity = count + 1;
    PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(capacity), widest);
    if (result == nullptr) throw_python_error();
    prefer_huge_pages(PyUnicode_DATA(result), sizeof(Unit) * capacity);
    std::size_t made = 0;  // characters written
    bool encoded = true;
    bool interrupted = false;
    bool grown = true;
    {
      const py::gil_scoped_release unlocked;
      std::string piece;
      std::string piece_output;
      std::vector<Unit> kept;  // the characters beyond ASCII of the input not yet output
      std::size_t next_kept = 0;
      stemkit::Stemmer::TextStream stream = stemmer_.stream_text(
          [&piece_output](std::string_view out) { piece_output.append(out); }, options);
      SignalWatch signals;
      // Each character takes at least one of the output's bytes; the stream may hold back
      // the end of a piece, so the characters kept are taken as their bytes come out.
      const auto put_out = [&]() {
        if (capacity - made < piece_output.size()) {
          const py::gil_scoped_acquire locked;
          capacity = std::max(2 * capacity, made + piece_output.size());
          grown = PyUnicode_Resize(&result, static_cast<Py_ssize_t>(capacity)) == 0;
          if (!grown) return;
        }
        Unit* const begin = static_cast<Unit*>(PyUnicode_DATA(result));
        made = static_cast<std::size_t>(
            decode_piece(piece_output.data(), piece_output.size(), kept, next_kept, begin + made) -
            begin);
        piece_output.clear();
      };
      for (std::size_t start = 0; start < count;) {
        const std::size_t end = piece_end(units, count, start, text_piece_bytes);
        if (next_kept == kept.size()) {
          kept.clear();
          next_kept = 0;
        }
        std::size_t piece_size = 0;
        encoded = encode_piece(units + start, end - start, piece, piece_size, kept);
        if (!encoded) break;
        stream.write({piece.data(), piece_size});
        put_out();
        if (!grown) break;
        interrupted = signals.interrupted(end - start);
        if (interrupted) break;
        start = end;
      }
      if (encoded && grown && !interrupted) {
        stream.finish();
        put_out();
        if (grown && next_kept != kept.size())
          throw std::logic_error("stemkit: the text stream lost a character");
      }
    }
    // A str that cannot be resized stays as it was, and is let go here.
    auto owned = py::reinterpret_steal<py::object>(result);
    if (!grown || interrupted) throw_python_error();
    if (!encoded) return {};
    result = owned.release().ptr();
    if (PyUnicode_Resize(&result, static_cast<Py_ssize_t>(made)) != 0) {
      Py_DECREF(result);
      throw_python_error();
    }
    return py::reinterpret_steal<py::object>(result);
  }

  // stem_text of each text of an iterable, in one call: a list of the results.
  py::list stem_texts(py::handle texts) {
    const py::object held = list_of(texts.ptr(), "stem_texts", "an iterable of str or bytes");
    py::list result;
    for (const py::handle text : held) {
      result.append(stem_text(text, false, py::none()));
      if (PyErr_CheckSignals() != 0) throw_python_error();
    }
    return result;
  }

  // The words of running text in order, split as stem_text splits them: the stem of each word
  // of ASCII letters, and each other word lower-cased by str.lower. str in, a list of str
  // out; bytes in, a list of bytes.
  py::list text_tokens(py::handle text) {
    const TextBytes input(text, "Tokenizer");
    struct Token {
      std::size_t begin;
      std::size_t size;
      bool stemmed;
    };
    std::vector<Token> tokens;
    std::string words;
    std::vector<std::string_view> ascii_words;
    stemkit::StemmedWords stemmed;
    {
      const py::gil_scoped_release unlocked;
      stemkit::for_each_word(input.bytes(), [&](std::string_view word, bool ascii_letters) {
        tokens.push_back({words.size(), word.size(), ascii_letters});
        words.append(word);
      });
      for (const Token& token : tokens) {
        if (token.stemmed) ascii_words.emplace_back(words.data() + token.begin, token.size);
      }
      stemmer_.stem_words_into(ascii_words, stemmed);
    }
    auto result =
        py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(tokens.size())));
    if (!result) throw_python_error();
    std::size_t next = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      const std::string_view word(words.data() + tokens[k].begin, tokens[k].size);
      py::object token;
      if (tokens[k].stemmed && stemmed.accepted(next)) {
        token = py::reinterpret_steal<py::object>(new_word_object(stemmed[next], input.is_bytes()));
      } else {
        const auto decoded = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
            word.data(), static_cast<Py_ssize_t>(word.size()), "surrogateescape"));
        if (!decoded) throw_python_error();
        token = decoded.attr("lower")();
        if (input.is_bytes()) token = token.attr("encode")("utf-8", "surrogateescape");
      }
      if (tokens[k].stemmed) ++next;
      if (!token) throw_python_error();
      PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(k), token.release().ptr());
    }
    return result;
  }

  // The JSON line of `stemkit --explain --json` for the word. When a list decided, the list
  // alone explains it, so that its own source and line are named.
  std::string explain_json(py::handle word, bool refused) {
    std::string bytes;
    if (PyBytes_Check(word.ptr())) {
      bytes.assign(PyBytes_AS_STRING(word.ptr()),
                   static_cast<std::size_t>(PyBytes_GET_SIZE(word.ptr())));
    } else if (PyUnicode_Check(word.ptr())) {
      bytes = std::string(TextBytes(word, "explain").bytes());
    } else {
      throw py::type_error("stemkit.explain: expected a word as str or bytes, got " +
                           type_name(word.ptr()));
    }
    const py::gil_scoped_release unlocked;
    const stemkit::Explanation explanation = stemmer_.explain(bytes, refused);
    if (explanation.decided_by) {
      const bool is_protect =
          explanation.decided_by->kind == stemkit::ListEntry::Kind::protected_word;
      const std::int32_t line = explanation.decided_by->line;
      for (const List& list : lists_) {
        if (list.is_protect == is_protect && line >= list.first_line &&
            line < list.first_line + list.lines) {
          return alone(list).explain_json(bytes, refused);
        }
      }
    }
    return stemmer_.explain_json(bytes, refused);
  }

  // The JSON lines of `stemkit --classes --json` for a list of words, or with `text` for
  // running text given as one str or bytes or an iterable of them.
  std::string classes_json(py::handle words, bool text) {
    stemkit::ClassCounter counter;
    PyObject* input = words.ptr();
    if (text) {
      add_texts(counter, words, "conflation_classes");
    } else {
      if (PyUnicode_Check(input) || PyBytes_Check(input)) {
        throw py::type_error(
            std::string("stemkit.conflation_classes: expected an iterable of words, got one ") +
            type_name(input) + "; pass text=True for running text");
      }
      const py::object held = list_of(input, "conflation_classes", "an iterable of str or bytes");
      Py_ssize_t index = 0;
      for (const py::handle item : held) {
        WordView view;
        if (!view_word_locked(item.ptr(), view)) {
          throw py::type_error(
              "stemkit.conflation_classes: item " + std::to_string(index) + " is " +
              (item.is_none() ? std::string("None") : "of type " + type_name(item.ptr())) +
              "; expected str or bytes");
        }
        if (view.stemmable) static_cast<void>(counter.add_word({view.data, view.size}));
        ++index;
      }
    }
    const py::gil_scoped_release unlocked;
    return counter.classes_text(stemmer_, true);
  }

  // Each stem's display form in running text (one str or bytes, or an iterable of them), as
  // `stemkit --display-forms` finds them: (stem, form, count) tuples, sorted by stem bytes.
  py::list display_forms(py::handle texts) {
    stemkit::ClassCounter counter;
    add_texts(counter, texts, "display_forms");
    std::vector<stemkit::DisplayForm> forms;
    {
      const py::gil_scoped_release unlocked;
      forms = counter.display_forms(stemmer_);
    }
    py::list result;
    for (const stemkit::DisplayForm& form : forms) {
      const auto stem = py::reinterpret_steal<py::object>(new_word_object(form.stem, false));
      const auto shown = py::reinterpret_steal<py::object>(new_word_object(form.form, false));
      if (!stem || !shown) throw_python_error();
      result.append(py::make_tuple(stem, shown, form.count));
    }
    return result;
  }

  // The same for words counted in a mapping of word to count, such as partial counts from
  // workers added up.
  std::string classes_json_of_counts(py::handle counts) {
    stemkit::ClassCounter counter;
    const py::object items = py::reinterpret_borrow<py::object>(counts).attr("items")();
    for (const py::handle pair : items) {
      const auto entry = py::reinterpret_borrow<py::tuple>(pair);
      WordView view;
      if (!view_word_locked(entry[0].ptr(), view)) {
        throw py::type_error("stemkit.conflation_classes: a counted word is of type " +
                             type_name(entry[0].ptr()) + "; expected str or bytes");
      }
      if (!PyLong_Check(entry[1].ptr())) {
        throw py::type_error("stemkit.conflation_classes: the count of a word is of type " +
                             type_name(entry[1].ptr()) + "; expected int");
      }
      const long long times = PyLong_AsLongLong(entry[1].ptr());
      if (times == -1 && PyErr_Occurred() != nullptr) throw_python_error();
      if (times < 0) {
        throw py::value_error("stemkit.conflation_classes: a negative count for a word");
      }
      if (view.stemmable) {
        static_cast<void>(
            counter.add_word({view.data, view.size}, static_cast<std::uint64_t>(times)));
      }
    }
    const py::gil_scoped_release unlocked;
    return counter.classes_text(stemmer_, true);
  }

 private:
  // Counts the words of running text given as one str or bytes or an iterable of them, each
  // a text of its own.
  static void add_texts(stemkit::ClassCounter& counter, py::handle texts, const char* function) {
    std::vector<py::handle> items;
    py::object held;
    if (PyUnicode_Check(texts.ptr()) || PyBytes_Check(texts.ptr())) {
      items.push_back(texts);
    } else {
      held = list_of(texts.ptr(), function, "text as str or bytes, or an iterable of them");
      for (const py::handle item : held) items.push_back(item);
    }
    for (const py::handle item : items) {
      const TextBytes input_text(item, function);
      const py::gil_scoped_release unlocked;
      counter.add_text(input_text.bytes());
    }
  }

  struct List {
    bool is_protect;
    std::string text;
    std::string source;
    std::int32_t first_line;  // where its lines start among all lists of its kind
    std::int32_t lines;
  };
  // A stemmer with this list alone.
  static stemkit::Stemmer alone(const List& list) {
    return list.is_protect ? stemkit::Stemmer::from_list_texts(list.text, list.source, "", "")
                           : stemkit::Stemmer::from_list_texts("", "", list.text, list.source);
  }

  std::vector<List> lists_;
  stemkit::Stemmer stemmer_;
  std::optional<StemObjects> word_stems_;  // stem()'s, made on its first call
  // What stem_words calls that ended made objects for, for the next calls (the interpreter
  // lock held whenever it is touched). As many as ran at once at most, each within
  // stems_kept_after_call of the call that left it.
  std::vector<std::unique_ptr<StemObjects>> spare_stems_;
};

// Core.stem(word) as a plain CPython method: the call that search libraries make once per
// token, without the argument conversion of a pybind11 method, which costs several times the
// stemming. Errors become Python exceptions as pybind11 would make them.
PyObject* core_stem(PyObject* self, PyObject* const* arguments, Py_ssize_t count,
                    PyObject* keywords) {
  PyObject* word = count == 1 && keywords == nullptr ? arguments[0] : nullptr;
  if (word == nullptr && count == 0 && keywords != nullptr && PyTuple_GET_SIZE(keywords) == 1 &&
      PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(keywords, 0), "word") == 0) {
    word = arguments[0];
  }
  if (word == nullptr) {
    PyErr_SetString(PyExc_TypeError, "stemkit.stem: takes one word (word=...)");
    return nullptr;
  }
  try {
    return py::cast<Core&>(py::handle(self)).stem(word).release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

PyMethodDef core_stem_method{"stem",
                             reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(core_stem)),
                             METH_FASTCALL | METH_KEYWORDS, nullptr};

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The compiled core of stemkit; use the stemkit package instead.";
  module.attr("__version__") = std::string(stemkit::version());
  signal_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  py::options options;
  options.disable_function_signatures();

  // The package's stemkit.Stemmer holds one and documents each method.
  py::class_<Core> core(module, "Core");
  core.def(py::init<const py::iterable&>(), py::arg("lists"))
      .def_property_readonly("list_count", &Core::list_count)
      .def("stem_words", &Core::stem_words, py::arg("words"), py::kw_only(),
           py::arg("keep_case") = false, py::arg("readable") = py::none())
      .def("stem_text", &Core::stem_text, py::arg("text"), py::kw_only(),
           py::arg("keep_case") = false, py::arg("readable") = py::none())
      .def("display_forms", &Core::display_forms, py::arg("texts"))
      .def("stem_texts", &Core::stem_texts, py::arg("texts"))
      .def("text_tokens", &Core::text_tokens, py::arg("text"))
      .def_property_readonly("fingerprint", &Core::fingerprint)
      .def("classes_json_of_counts", &Core::classes_json_of_counts, py::arg("counts"))
      .def("explain_json", &Core::explain_json, py::arg("word"), py::arg("refused"))
      .def("classes_json", &Core::classes_json, py::arg("words"), py::arg("text"));
  const auto stem_method = py::reinterpret_steal<py::object>(
      PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(core.ptr()), &core_stem_method));
  if (!stem_method) throw py::error_already_set();
  core.attr("stem") = stem_method;
}
