// stemkit._core: the stemmer for Python, through the stemkit program's own modules: its stem
// cache and protect/override lookup (batch::ChunkTransformer), its --text transform, its
// explanations and its conflation classes. Nothing here stems a word by itself.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "conflation/conflation_classes.hpp"
#include "engine/byte_buffer.hpp"
#include "engine/chunk_counter.hpp"
#include "engine/stem_cache.hpp"
#include "engine/transform.hpp"
#include "explain/trace_render.hpp"
#include "filter/options.hpp"
#include "lexicon/word_lists.hpp"

namespace py = pybind11;

namespace {

using stemkit::batch::ByteBuffer;
using stemkit::batch::ChunkCounter;
using stemkit::batch::ChunkPlace;
using stemkit::batch::ChunkTransformer;
using stemkit::batch::Mode;
using stemkit::batch::StemCache;

// The batch filter's cache size: a few hundred thousand distinct words stay cached.
constexpr std::size_t stem_cache_bytes = std::size_t{16} << 20;

// Running text is transformed in pieces of about this size, cut after an ASCII byte that is
// not a letter, so that the copy the transform rewrites stays small. The transform reserves
// the list's growth factor times a piece for its output, so with lists that lengthen words
// pieces are smaller, down to the least size.
constexpr std::size_t text_piece_bytes = std::size_t{64} << 10;
constexpr std::size_t least_text_piece_bytes = std::size_t{4} << 10;

// On the main thread, where Python handles signals, stem_text looks for one (Ctrl-C) after
// each this much of its input: taking the interpreter lock can wait for another thread.
constexpr std::size_t text_bytes_between_signal_checks = std::size_t{4} << 20;

// stem_words works through its input in blocks of this many words: the block's objects are
// read with the interpreter lock held, stemmed without it, then put into the result.
constexpr std::size_t words_per_block = 16384;
// A block also ends once its words hold this many bytes, so that the copies stay small.
constexpr std::size_t bytes_per_block = std::size_t{1} << 20;
// The distinct stems one stem_words call shares as objects, at most; the table starts
// afresh past that.
constexpr std::size_t shared_stems_per_call = std::size_t{1} << 16;
constexpr std::size_t shared_stem_bytes_per_call = std::size_t{4} << 20;
// Positions in a word are 32-bit: the library rejects a longer word.
constexpr std::size_t longest_word = std::numeric_limits<std::int32_t>::max();
// and within a block in batches of this many, whose cache lines are prefetched first.
constexpr std::size_t words_per_batch = 64;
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

// An ASCII str or a bytes object holding `bytes`.
PyObject* new_word_object(std::string_view bytes, bool as_bytes) {
  if (as_bytes) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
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
    Output(const TextBytes& text, std::size_t capacity)
        : decode_(!text.is_bytes_ && !text.is_ascii_), is_bytes_(text.is_bytes_) {
      if (decode_) {
        buffer_.reserve_more(capacity);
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
    ByteBuffer buffer_;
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

// Appends to `out` the bytes that encoding units[0, count) to UTF-8 with surrogateescape
// gives, and to `kept` each character of 0x80 and above, in order. False, having stopped,
// when the characters need the codec itself: a surrogate that escapes no byte (the codec
// raises), or two escaped bytes side by side (which decoding may join into one character).
template <typename Unit>
bool encode_piece(const Unit* units, std::size_t count, ByteBuffer& out, std::vector<Unit>& kept) {
  out.reserve_more(4 * count);
  char* to = out.end();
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
  out.set_size(static_cast<std::size_t>(to - out.data()));
  return true;
}

// Writes at `to` the characters of bytes[0, size), the transform's output for a piece that
// encode_piece() made: the transform keeps every byte of 0x80 and above as it is and in
// order, so those bytes are the encodings of the characters of `kept`, one after another,
// and each is put back as its character. Returns where the characters end.
template <typename Unit>
Unit* decode_piece(const char* bytes, std::size_t size, const std::vector<Unit>& kept, Unit* to) {
  std::size_t next_kept = 0;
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
      throw std::logic_error("stemkit: text transform lost a character");
    const Unit character = kept[next_kept++];
    *to++ = character;
    i += utf8_length(static_cast<std::uint32_t>(character));
  }
  if (next_kept != kept.size()) throw std::logic_error("stemkit: text transform lost a character");
  return to;
}

// The stems of one stem_words call that differ from their words, each distinct stem made
// into a Python object once, on first use. Stems are found through an open-addressing table
// of 16-byte slots that hold a stem's first 8 bytes, so that most lookups touch one slot.
class DistinctStems {
 public:
  // Where a stem is looked for. Reads 8 bytes from `stem`, which the caller's buffer has.
  struct Key {
    std::string_view stem;
    std::uint64_t head = 0;  // the first 8 bytes, zero-padded
    std::uint64_t hash = 0;
    bool is_bytes = false;
  };

  Key key(std::string_view stem, bool is_bytes) const {
    Key key{stem, 0, 0, is_bytes};
    std::memcpy(&key.head, stem.data(), sizeof key.head);
    if (stem.size() < 8) key.head &= (std::uint64_t{1} << (8 * stem.size())) - 1;
    key.hash = (key.head + stem.size() * 2 + (is_bytes ? 1 : 0)) * 0x9E3779B97F4A7C15ULL;
    if (stem.size() > 8)
      key.hash ^= std::hash<std::string_view>{}(stem.substr(8)) * 0xFF51AFD7ED558CCDULL;
    return key;
  }

  // Makes room for `more` stems and prefetches the slot of `key`.
  void reserve(std::size_t more) {
    while (2 * (stems_.size() + more) > slots_.size()) grow();
  }
  void prefetch(const Key& key) const { __builtin_prefetch(&slots_[slot_of(key.hash)]); }

  // The number of the stem; reserve() must have made room for it.
  std::uint32_t find_or_add(const Key& key) {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(key.stem.size() * 2 + (key.is_bytes ? 1 : 0));
    for (std::size_t index = slot_of(key.hash);; index = (index + 1) & mask) {
      Slot& slot = slots_[index];
      if (slot.number == 0) {
        slot = Slot{key.head, static_cast<std::uint32_t>(stems_.size() + 1), tag};
        stems_.push_back(Stem{bytes_.size(), key.stem.size(), key.hash, key.is_bytes});
        bytes_.append(key.stem);
        return static_cast<std::uint32_t>(stems_.size() - 1);
      }
      if (slot.head != key.head || slot.tag != tag) continue;
      const Stem& known = stems_[slot.number - 1];
      if (key.stem.size() <= 8 || std::memcmp(bytes_.data() + known.offset + 8, key.stem.data() + 8,
                                              key.stem.size() - 8) == 0) {
        return slot.number - 1;
      }
    }
  }

  DistinctStems() = default;
  DistinctStems(const DistinctStems&) = delete;
  DistinctStems& operator=(const DistinctStems&) = delete;
  // Needs the interpreter lock.
  ~DistinctStems() {
    for (const Use& use : uses_) Py_XDECREF(use.object);
  }

  // Counts one more reference to stem `number` for the block being stemmed and returns its
  // object if it was made, else null. Touches no object, so it needs no interpreter lock.
  PyObject* use(std::uint32_t number) {
    if (uses_.size() < stems_.size()) uses_.resize(stems_.size(), Use{nullptr, 0});
    Use& use = uses_[number];
    if (use.count++ == 0) used_.push_back(number);
    return use.object;
  }

  // Gives each stem object at once the references that the block's words took, then makes
  // an object for every stem the block uses that has none yet. Objects that existed are
  // settled first: the result may already hold them, and a failure to make a new object
  // must not leave it holding a reference that was never counted. Needs the interpreter lock.
  void hand_out_references() {
    for (const std::uint32_t number : used_) {
      Use& use = uses_[number];
      if (use.object == nullptr) continue;
      Py_SET_REFCNT(use.object, Py_REFCNT(use.object) + static_cast<Py_ssize_t>(use.count));
      use.count = 0;
    }
    for (const std::uint32_t number : used_) {
      Use& use = uses_[number];
      if (use.object != nullptr) continue;
      const Stem& stem = stems_[number];
      PyObject* made = new_word_object({bytes_.data() + stem.offset, stem.size}, stem.is_bytes);
      if (made == nullptr) throw_python_error();
      Py_SET_REFCNT(made, Py_REFCNT(made) + static_cast<Py_ssize_t>(use.count));
      use.object = made;
      use.count = 0;
    }
    used_.clear();
  }

  std::size_t size() const { return stems_.size(); }
  std::size_t bytes() const { return bytes_.size(); }

  // Lets go of every stem and its object (the result keeps the references it holds).
  // Needs the interpreter lock.
  void forget() {
    for (const Use& use : uses_) Py_XDECREF(use.object);
    uses_.clear();
    used_.clear();
    stems_.clear();
    bytes_.clear();
    slots_.clear();
  }

  // The object of stem `number`, once hand_out_references() made it.
  PyObject* object(std::uint32_t number) const { return uses_[number].object; }

 private:
  struct Slot {
    std::uint64_t head;
    std::uint32_t number;  // stem number + 1; 0 for a free slot
    std::uint32_t tag;     // size * 2, plus 1 for bytes
  };
  struct Stem {
    std::size_t offset;
    std::size_t size;
    std::uint64_t hash;
    bool is_bytes;
  };

  std::size_t slot_of(std::uint64_t hash) const { return (hash >> 20) & (slots_.size() - 1); }

  void grow() {
    std::vector<Slot> slots(std::max<std::size_t>(1024, 2 * slots_.size()), Slot{0, 0, 0});
    slots_.swap(slots);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& old : slots) {
      if (old.number == 0) continue;
      std::size_t index = slot_of(stems_[old.number - 1].hash);
      while (slots_[index].number != 0) index = (index + 1) & mask;
      slots_[index] = old;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Stem> stems_;
  std::string bytes_;
  // The stems' objects, each holding one reference of its own, and the references the
  // block being stemmed takes.
  struct Use {
    PyObject* object;
    std::uint32_t count;
  };
  std::vector<Use> uses_;
  std::vector<std::uint32_t> used_;  // the stems the block uses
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

// A stemmer with its protect and override lists and its stem cache. Any number of threads
// may use one at once: the lists are only read after construction, the cache is made for
// sharing, and every call has its own transformer.
class Core {
 public:
  // `lists`: (kind, text, source) with kind "protect" or "override", the text in the list
  // format of the stemkit program and `source` the name errors and explanations give.
  explicit Core(const py::iterable& lists) : cache_(stem_cache_bytes) {
    for (const py::handle item : lists) {
      const auto list = item.cast<py::tuple>();
      if (list.size() != 3) throw py::value_error("stemkit: a word list is (kind, text, source)");
      const auto kind = list[0].cast<std::string>();
      const auto text = list[1].cast<std::string>();
      const auto source = list[2].cast<std::string>();
      try {
        if (kind == "protect") {
          lexicon_.add_protect_list(text, source);
        } else if (kind == "override") {
          lexicon_.add_override_list(text, source);
        } else {
          throw py::value_error("stemkit: a word list is \"protect\" or \"override\", not \"" +
                                kind + "\"");
        }
      } catch (const stemkit::lexicon::ListError& error) {
        throw py::value_error(error.what());
      }
    }
  }

  std::size_t listed_words() const { return lexicon_.size(); }

  py::object stem(py::handle word) {
    WordView view;
    if (!view_word_locked(word.ptr(), view)) {
      throw py::type_error("stemkit.stem: expected a word as str or bytes, got " +
                           type_name(word.ptr()));
    }
    if (!view.stemmable || view.size > longest_word) return py::none();
    std::string out(stem_room(view) + StemCache::read_and_write_slack, '\0');
    ChunkTransformer transformer = transformer_for(Mode::words);
    const int size = transformer.stem(view.data, view.size, out.data());
    if (size == StemCache::rejected) return py::none();
    const std::string_view stem(out.data(), static_cast<std::size_t>(size));
    if (stem == std::string_view(view.data, view.size))
      return py::reinterpret_borrow<py::object>(word);
    PyObject* made = new_word_object(stem, view.is_bytes);
    if (made == nullptr) throw_python_error();
    return py::reinterpret_steal<py::object>(made);
  }

  // A list or tuple is read where it is; any other iterable a block at a time, each block's
  // words let go once stemmed, so that only the result grows with the input.
  py::list stem_words(py::handle words) {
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

    ChunkTransformer transformer = transformer_for(Mode::words);
    DistinctStems stems;
    OwnedObjects block;
    std::vector<WordView> views;
    std::vector<std::uint32_t> outcomes;
    std::vector<std::size_t> unmade;  // words whose stem's object is made after the block
    std::string out;
    std::string copies;
    StemCache::Probe probes[words_per_batch];
    DistinctStems::Key keys[words_per_batch];
    std::size_t changed_words[words_per_batch];
    for (Py_ssize_t start = 0;;) {
      // With the lock: a reference to each word of the block, which keeps it alive without
      // the lock, and each str readied.
      block.objects.clear();
      std::size_t block_bytes = 0;
      while (block.objects.size() < words_per_block && block_bytes < bytes_per_block) {
        PyObject* item = nullptr;
        if (is_sequence) {
          const Py_ssize_t index = start + static_cast<Py_ssize_t>(block.objects.size());
          if (index == count) break;
          if (is_list && index >= PyList_GET_SIZE(input)) {
            PyErr_SetString(PyExc_RuntimeError,
                            "stemkit.stem_words: the list changed size while being stemmed");
            throw py::error_already_set();
          }
          item = is_list ? PyList_GET_ITEM(input, index) : PyTuple_GET_ITEM(input, index);
          Py_INCREF(item);
        } else {
          item = PyIter_Next(iterator.ptr());
          if (item == nullptr) {
            if (PyErr_Occurred() != nullptr) throw_python_error();
            break;
          }
        }
        block.objects.push_back(item);
        if (PyUnicode_Check(item)) {
          if (PyUnicode_READY(item) != 0) throw_python_error();
          block_bytes += static_cast<std::size_t>(PyUnicode_GET_LENGTH(item));
        } else if (PyBytes_Check(item)) {
          block_bytes += static_cast<std::size_t>(PyBytes_GET_SIZE(item));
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
      PyObject** const slots = is_sequence ? &PyList_GET_ITEM(result.ptr(), start)
                                           : &PyList_GET_ITEM(block_result.ptr(), 0);
      std::size_t bad_item = size;
      unmade.clear();
      {
        // Without the lock: view, stem, and put each word or its stem into the result,
        // where the stem's object exists. The words go in batches whose cache lines are
        // prefetched first, as the program's do.
        const py::gil_scoped_release unlocked;
        views.resize(size);
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < size; ++k) {
          WordView& view = views[k];
          if (!view_word(block.objects[k], view)) {
            bad_item = k;
            break;
          }
          if (view.size > longest_word) view.stemmable = false;  // rejected as it is
          if (view.stemmable) bytes += view.size;
        }
        if (bad_item == size) {
          // The words side by side, so that the cache's probe reads each with two loads.
          if (copies.size() < bytes + StemCache::read_and_write_slack) {
            copies.resize(bytes + StemCache::read_and_write_slack);
          }
          std::size_t copied = 0;
          for (WordView& view : views) {
            if (!view.stemmable) continue;
            std::memcpy(copies.data() + copied, view.data, view.size);
            view.data = copies.data() + copied;
            copied += view.size;
          }
          const char* const copies_end = copies.data() + copies.size();
          stems.reserve(size);
          outcomes.resize(size);
          for (std::size_t first = 0; first < size; first += words_per_batch) {
            const std::size_t last = std::min(size, first + words_per_batch);
            std::size_t room = StemCache::read_and_write_slack;
            for (std::size_t k = first; k < last; ++k) {
              const WordView& view = views[k];
              if (!view.stemmable) continue;
              probes[k - first] = transformer.probe(view.data, view.size, copies_end);
              room += stem_room(view);
            }
            if (out.size() < room) out.resize(room);
            std::size_t written = 0;
            std::size_t changed = 0;
            for (std::size_t k = first; k < last; ++k) {
              const WordView& view = views[k];
              int stem_size = StemCache::rejected;
              if (view.stemmable)
                stem_size =
                    transformer.stem(probes[k - first], view.data, view.size, out.data() + written);
              const std::string_view stem(out.data() + written,
                                          stem_size < 0 ? 0 : static_cast<std::size_t>(stem_size));
              if (stem_size == StemCache::rejected ||
                  stem == std::string_view(view.data, view.size)) {
                // The word itself: its reference moves into the result.
                slots[k] = std::exchange(block.objects[k], nullptr);
                continue;
              }
              written += stem.size();
              keys[changed] = stems.key(stem, view.is_bytes);
              stems.prefetch(keys[changed]);
              changed_words[changed++] = k;
            }
            for (std::size_t j = 0; j < changed; ++j) {
              const std::size_t k = changed_words[j];
              outcomes[k] = stems.find_or_add(keys[j]);
              if (PyObject* made = stems.use(outcomes[k])) {
                slots[k] = made;
              } else {
                unmade.push_back(k);
              }
            }
          }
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
      stems.hand_out_references();
      for (const std::size_t k : unmade) slots[k] = stems.object(outcomes[k]);
      block.clear();
      if (!is_sequence) {
        const auto end = static_cast<Py_ssize_t>(PyList_GET_SIZE(result.ptr()));
        if (PyList_SetSlice(result.ptr(), end, end, block_result.ptr()) != 0) throw_python_error();
      }
      // The stems met are shared between blocks only while they are few, so that a call
      // over many distinct words holds no more than its result.
      if (stems.size() > shared_stems_per_call || stems.bytes() > shared_stem_bytes_per_call) {
        stems.forget();
      }
      start += static_cast<Py_ssize_t>(size);
      if (PyErr_CheckSignals() != 0) throw_python_error();
    }
    return result;
  }

  py::object stem_text(py::handle text) {
    PyObject* object = text.ptr();
    if (PyUnicode_Check(object)) {
      if (PyUnicode_READY(object) != 0) throw_python_error();
      if (PyUnicode_IS_ASCII(object) == 0) {
        py::object stemmed;
        switch (PyUnicode_KIND(object)) {
          case PyUnicode_1BYTE_KIND:
            stemmed = stem_text_in_its_width<Py_UCS1>(object);
            break;
          case PyUnicode_2BYTE_KIND:
            stemmed = stem_text_in_its_width<Py_UCS2>(object);
            break;
          default:
            stemmed = stem_text_in_its_width<Py_UCS4>(object);
            break;
        }
        if (stemmed) return stemmed;
      }
    }
    const TextBytes input(text, "stem_text");
    const std::string_view bytes = input.bytes();
    TextBytes::Output output(input, output_capacity(bytes.size()));
    bool interrupted = false;
    {
      // Without the lock, a piece at a time: copied, since the transform rewrites it, and
      // transformed into a buffer that stays in the processor's cache.
      const py::gil_scoped_release unlocked;
      ChunkTransformer transformer = transformer_for(Mode::text);
      SignalWatch signals;
      ByteBuffer piece;
      ByteBuffer piece_output;
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = piece_end(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size(), start, piece_bytes());
        piece.clear();
        piece.append(bytes.data() + start, end - start);
        piece_output.clear();
        transformer.transform(piece.data(), piece.size(), end == bytes.size(), piece_output);
        output.append(piece_output.data(), piece_output.size());
        start = end;
        interrupted = signals.interrupted(piece.size());
        if (interrupted) break;
      }
    }
    if (interrupted) throw_python_error();
    return output.finish();
  }

  // stem_text for a str that is not all ASCII, in the str's own width: each piece is encoded
  // to UTF-8 here, transformed, and its output turned back into characters of that width
  // straight into the result, so the whole text is never encoded or decoded by the codec.
  // Every character beyond ASCII comes through unchanged, so the result has the same width.
  // Null when the text needs the codec (see encode_piece()).
  template <typename Unit>
  py::object stem_text_in_its_width(PyObject* text) {
    const auto* const units = static_cast<const Unit*>(PyUnicode_DATA(text));
    const auto count = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    const Py_UCS4 widest = PyUnicode_MAX_CHAR_VALUE(text);
    std::size_t capacity = output_capacity(count);
    PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(capacity), widest);
    if (result == nullptr) throw_python_error();
    prefer_huge_pages(PyUnicode_DATA(result), sizeof(Unit) * capacity);
    std::size_t made = 0;  // characters written
    bool encoded = true;
    bool interrupted = false;
    bool grown = true;
    {
      const py::gil_scoped_release unlocked;
      ChunkTransformer transformer = transformer_for(Mode::text);
      SignalWatch signals;
      ByteBuffer piece;
      ByteBuffer piece_output;
      std::vector<Unit> kept;
      for (std::size_t start = 0; start < count;) {
        const std::size_t end = piece_end(units, count, start, piece_bytes());
        piece.clear();
        kept.clear();
        encoded = encode_piece(units + start, end - start, piece, kept);
        if (!encoded) break;
        piece_output.clear();
        transformer.transform(piece.data(), piece.size(), end == count, piece_output);
        // Each character takes at least one of the output's bytes.
        if (capacity - made < piece_output.size()) {
          const py::gil_scoped_acquire locked;
          capacity = std::max(2 * capacity, made + piece_output.size());
          grown = PyUnicode_Resize(&result, static_cast<Py_ssize_t>(capacity)) == 0;
          if (!grown) break;
        }
        Unit* const begin = static_cast<Unit*>(PyUnicode_DATA(result));
        made = static_cast<std::size_t>(
            decode_piece(piece_output.data(), piece_output.size(), kept, begin + made) - begin);
        interrupted = signals.interrupted(end - start);
        if (interrupted) break;
        start = end;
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

  // The JSON line of `stemkit --explain --json` for the word.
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
    const stemkit::explain::Explanation explanation =
        stemkit::explain::explain_word(bytes, lexicon_or_null(), refused);
    std::string out;
    stemkit::explain::append_explanation_json(out, explanation);
    return out;
  }

  // The JSON lines of `stemkit --classes --json` for a list of words, or with `text` for
  // running text given as one str or bytes or an iterable of them.
  std::string classes_json(py::handle words, bool text) {
    ChunkCounter counter(Mode::text, false);
    PyObject* input = words.ptr();
    if (text) {
      std::vector<py::handle> texts;
      py::object held;
      if (PyUnicode_Check(input) || PyBytes_Check(input)) {
        texts.push_back(words);
      } else {
        held = list_of(input, "conflation_classes", "text as str or bytes, or an iterable of them");
        for (const py::handle item : held) texts.push_back(item);
      }
      for (const py::handle item : texts) {
        const TextBytes input_text(item, "conflation_classes");
        const py::gil_scoped_release unlocked;
        ByteBuffer copy;
        copy.append(input_text.bytes().data(), input_text.bytes().size());
        counter.count(copy.data(), copy.size(), ChunkPlace{.ends_file = true});
      }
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
        if (view.stemmable) counter.count_word(view.data, view.size);
        ++index;
      }
    }
    std::string out;
    {
      const py::gil_scoped_release unlocked;
      for (const stemkit::classes::ConflationClass& group :
           counter.word_counts().classes(lexicon_or_null())) {
        stemkit::classes::append_class_json(out, group);
      }
    }
    return out;
  }

 private:
  // Room for the output of `size` bytes of text to start with: the text's own size when no
  // list lengthens a word, a little more when one may (the output grows when it needs more).
  std::size_t output_capacity(std::size_t size) const {
    if (growth() == 1) return size + 1;
    return std::min(growth() * size, size + size / 8 + 4096) + 1;
  }
  // Room for the stem of a word: a stem is never longer than its word, but a listed one.
  std::size_t stem_room(const WordView& view) const {
    if (lexicon_.empty()) return view.size;
    const stemkit::lexicon::Entry* entry = lexicon_.find({view.data, view.size});
    return entry == nullptr ? view.size : std::max(view.size, entry->stem.size());
  }
  std::size_t piece_bytes() const {
    return std::max(least_text_piece_bytes, text_piece_bytes / growth());
  }

  const stemkit::lexicon::Lexicon* lexicon_or_null() const {
    return lexicon_.empty() ? nullptr : &lexicon_;
  }
  std::size_t growth() const { return lexicon_.empty() ? 1 : lexicon_.growth_factor(); }
  ChunkTransformer transformer_for(Mode mode) {
    return ChunkTransformer(mode, false, cache_, lexicon_or_null());
  }

  stemkit::lexicon::Lexicon lexicon_;
  StemCache cache_;
};

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The compiled core of stemkit; use the stemkit package instead.";
  module.attr("__version__") = STEMKIT_VERSION;
  signal_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  py::options options;
  options.disable_function_signatures();

  // The package's stemkit.Stemmer holds one and documents each method.
  py::class_<Core>(module, "Core")
      .def(py::init<const py::iterable&>(), py::arg("lists"))
      .def_property_readonly("listed_words", &Core::listed_words)
      .def("stem", &Core::stem, py::arg("word"))
      .def("stem_words", &Core::stem_words, py::arg("words"))
      .def("stem_text", &Core::stem_text, py::arg("text"))
      .def("explain_json", &Core::explain_json, py::arg("word"), py::arg("refused"))
      .def("classes_json", &Core::classes_json, py::arg("words"), py::arg("text"));
}
