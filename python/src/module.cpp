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
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.hpp"
#include "conflation_classes.hpp"
#include "options.hpp"
#include "stem_cache.hpp"
#include "trace_render.hpp"
#include "transform.hpp"
#include "word_lists.hpp"

namespace py = pybind11;

namespace {

using stemkit::batch::ByteBuffer;
using stemkit::batch::ChunkTransformer;
using stemkit::batch::Mode;
using stemkit::batch::StemCache;

// The batch filter's cache size: a few hundred thousand distinct words stay cached.
constexpr std::size_t stem_cache_bytes = std::size_t{16} << 20;

// Running text is transformed in pieces of about this size, cut after an ASCII byte that is
// not a letter, so that the copy the transform rewrites stays small.
constexpr std::size_t text_piece_bytes = std::size_t{64} << 10;

// stem_words works through its input in blocks of this many words: the block's objects are
// read with the interpreter lock held, stemmed without it, then put into the result.
constexpr std::size_t words_per_block = 4096;

[[noreturn]] void throw_python_error() { throw py::error_already_set(); }

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// A new list of the items of an iterable. An object that cannot be iterated raises a
// TypeError saying what `function` expected; an error raised while iterating passes through.
py::object list_of(PyObject* iterable, const char* function, const char* expected) {
  PyObject* list = PySequence_List(iterable);
  if (list != nullptr) return py::reinterpret_steal<py::object>(list);
  if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
    py::error_already_set raised;  // takes the error, so that the object can be asked
    if (PyObject_HasAttrString(iterable, "__iter__") == 0 && PySequence_Check(iterable) == 0) {
      throw py::type_error(std::string("stemkit.") + function + ": expected " + expected + ", got " +
                           type_name(iterable));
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

// Views a str or bytes object; false for any other type. A str that is not all ASCII holds
// a character that is not a letter A-Z or a-z (lone surrogates included), so it needs no
// encoding: the stemmer would reject it.
bool view_word(PyObject* object, WordView& view) {
  if (PyUnicode_Check(object)) {
    view.is_bytes = false;
    if (PyUnicode_READY(object) != 0) throw_python_error();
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

// An ASCII str or a bytes object holding `bytes`.
PyObject* new_word_object(std::string_view bytes, bool as_bytes) {
  if (as_bytes) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  }
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
  if (text != nullptr && !bytes.empty()) std::memcpy(PyUnicode_DATA(text), bytes.data(), bytes.size());
  return text;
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
      throw py::type_error(std::string("stemkit.") + function + ": expected the text as str or bytes, got " +
                           type_name(object));
    }
    data_ = PyBytes_AS_STRING(holder_.ptr());
    size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(holder_.ptr()));
  }

  std::string_view bytes() const { return {data_, size_}; }
  bool is_bytes() const { return is_bytes_; }

  // The output of a transform as the same type as the text.
  py::object result(std::string_view output) const {
    PyObject* object = nullptr;
    if (is_bytes_) {
      object = PyBytes_FromStringAndSize(output.data(), static_cast<Py_ssize_t>(output.size()));
    } else if (is_ascii_) {
      object = new_word_object(output, false);
    } else {
      object = PyUnicode_DecodeUTF8(output.data(), static_cast<Py_ssize_t>(output.size()),
                                    "surrogateescape");
    }
    if (object == nullptr) throw_python_error();
    return py::reinterpret_steal<py::object>(object);
  }

 private:
  py::object holder_;  // keeps the bytes alive
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool is_bytes_ = false;
  bool is_ascii_ = false;
};

// Where the next piece of `text` from `start` ends: after the first ASCII byte at or past
// start + text_piece_bytes that is neither a letter nor a carriage return (so no word, no
// UTF-8 sequence and no CR LF is cut), or at the end of the text.
std::size_t piece_end(std::string_view text, std::size_t start) {
  if (text.size() - start <= text_piece_bytes) return text.size();
  for (std::size_t i = start + text_piece_bytes; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
    if (byte < 0x80 && !letter && byte != '\r') return i + 1;
  }
  return text.size();
}

// The words of one stem_words call whose stems differ from the words themselves, each
// distinct stem made into a Python object once, on first use.
class DistinctStems {
 public:
  static constexpr std::uint32_t same_as_word = std::numeric_limits<std::uint32_t>::max();

  // The number of `stem`, for a str or a bytes word.
  std::uint32_t find_or_add(std::string_view stem, bool is_bytes) {
    if (2 * (stems_.size() + 1) > slots_.size()) grow();
    const std::size_t hash = std::hash<std::string_view>{}(stem) ^ static_cast<std::size_t>(is_bytes);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t taken = slots_[slot];
      if (taken == 0) {
        slots_[slot] = static_cast<std::uint32_t>(stems_.size() + 1);
        stems_.push_back(Stem{bytes_.size(), stem.size(), hash, is_bytes});
        bytes_.append(stem);
        return static_cast<std::uint32_t>(stems_.size() - 1);
      }
      const Stem& known = stems_[taken - 1];
      if (known.hash == hash && known.is_bytes == is_bytes && known.size == stem.size() &&
          std::memcmp(bytes_.data() + known.offset, stem.data(), stem.size()) == 0) {
        return taken - 1;
      }
    }
  }

  // A new reference to the object of stem `number`. Needs the interpreter lock.
  PyObject* object(std::uint32_t number) {
    if (objects_.size() < stems_.size()) objects_.resize(stems_.size());
    py::object& made = objects_[number];
    if (!made) {
      const Stem& stem = stems_[number];
      made = py::reinterpret_steal<py::object>(
          new_word_object({bytes_.data() + stem.offset, stem.size}, stem.is_bytes));
      if (!made) throw_python_error();
    }
    return made.inc_ref().ptr();
  }

 private:
  struct Stem {
    std::size_t offset;
    std::size_t size;
    std::size_t hash;
    bool is_bytes;
  };

  void grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, 2 * slots_.size()), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < stems_.size(); ++k) {
      std::size_t slot = stems_[k].hash & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = static_cast<std::uint32_t>(k + 1);
    }
    slots_ = std::move(slots);
  }

  std::vector<std::uint32_t> slots_;  // stem number + 1, 0 for a free slot
  std::vector<Stem> stems_;
  std::string bytes_;
  std::vector<py::object> objects_;
};

// Drops the references a block holds when it is left by an exception.
struct OwnedObjects {
  std::vector<PyObject*> objects;
  OwnedObjects() = default;
  OwnedObjects(const OwnedObjects&) = delete;
  OwnedObjects& operator=(const OwnedObjects&) = delete;
  ~OwnedObjects() { clear(); }
  void clear() {
    for (PyObject* object : objects) Py_XDECREF(object);
    objects.clear();
  }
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
          throw py::value_error("stemkit: a word list is \"protect\" or \"override\", not \"" + kind + "\"");
        }
      } catch (const stemkit::lexicon::ListError& error) {
        throw py::value_error(error.what());
      }
    }
  }

  std::size_t listed_words() const { return lexicon_.size(); }

  py::object stem(py::handle word) {
    WordView view;
    if (!view_word(word.ptr(), view)) {
      throw py::type_error("stemkit.stem: expected a word as str or bytes, got " + type_name(word.ptr()));
    }
    if (!view.stemmable) return py::none();
    std::string out(growth() * view.size + StemCache::read_and_write_slack, '\0');
    ChunkTransformer transformer = transformer_for(Mode::words);
    const int size = transformer.stem(view.data, view.size, out.data());
    if (size == StemCache::rejected) return py::none();
    const std::string_view stem(out.data(), static_cast<std::size_t>(size));
    if (stem == std::string_view(view.data, view.size)) return py::reinterpret_borrow<py::object>(word);
    PyObject* made = new_word_object(stem, view.is_bytes);
    if (made == nullptr) throw_python_error();
    return py::reinterpret_steal<py::object>(made);
  }

  py::list stem_words(py::handle words) {
    PyObject* input = words.ptr();
    if (PyUnicode_Check(input) || PyBytes_Check(input)) {
      throw py::type_error(std::string("stemkit.stem_words: expected an iterable of words, got one ") +
                           type_name(input) + "; stem() takes a single word");
    }
    const py::object sequence = PyList_Check(input) || PyTuple_Check(input)
                                    ? py::reinterpret_borrow<py::object>(words)
                                    : list_of(input, "stem_words", "an iterable of str or bytes");
    PyObject* items = sequence.ptr();
    const bool is_list = PyList_Check(items) != 0;
    const Py_ssize_t count = is_list ? PyList_GET_SIZE(items) : PyTuple_GET_SIZE(items);
    auto result = py::reinterpret_steal<py::list>(PyList_New(count));
    if (!result) throw_python_error();

    ChunkTransformer transformer = transformer_for(Mode::words);
    DistinctStems stems;
    OwnedObjects block;
    std::vector<WordView> views;
    std::vector<std::uint32_t> outcomes;
    std::string out;
    for (Py_ssize_t start = 0; start < count; start += words_per_block) {
      const Py_ssize_t end = std::min<Py_ssize_t>(count, start + words_per_block);
      // With the lock: take a reference to each word and view its bytes.
      std::size_t bytes = 0;
      views.assign(static_cast<std::size_t>(end - start), WordView{});
      for (Py_ssize_t i = start; i < end; ++i) {
        if (is_list && i >= PyList_GET_SIZE(items)) {
          throw py::value_error("stemkit.stem_words: the list changed size while being stemmed");
        }
        PyObject* item = is_list ? PyList_GET_ITEM(items, i) : PyTuple_GET_ITEM(items, i);
        Py_INCREF(item);
        block.objects.push_back(item);
        WordView& view = views[static_cast<std::size_t>(i - start)];
        if (!view_word(item, view)) {
          throw py::type_error("stemkit.stem_words: item " + std::to_string(i) + " is " +
                               (item == Py_None ? std::string("None") : "of type " + type_name(item)) +
                               "; expected str or bytes");
        }
        bytes += view.size;
      }
      // Without the lock: stem, and number the stems that differ from their words.
      outcomes.assign(views.size(), DistinctStems::same_as_word);
      {
        const py::gil_scoped_release unlocked;
        const std::size_t room = growth() * bytes + StemCache::read_and_write_slack;
        if (out.size() < room) out.resize(room);
        for (std::size_t k = 0; k < views.size(); ++k) {
          const WordView& view = views[k];
          if (!view.stemmable) continue;
          const int size = transformer.stem(view.data, view.size, out.data());
          if (size == StemCache::rejected) continue;
          const std::string_view stem(out.data(), static_cast<std::size_t>(size));
          if (stem == std::string_view(view.data, view.size)) continue;
          outcomes[k] = stems.find_or_add(stem, view.is_bytes);
        }
      }
      // With the lock: the word itself where it is its own stem or rejected, else its stem.
      for (std::size_t k = 0; k < views.size(); ++k) {
        PyObject*& word = block.objects[k];
        PyObject* value = word;
        if (outcomes[k] == DistinctStems::same_as_word) {
          word = nullptr;  // the reference moves into the result
        } else {
          value = stems.object(outcomes[k]);
        }
        PyList_SET_ITEM(result.ptr(), start + static_cast<Py_ssize_t>(k), value);
      }
      block.clear();
    }
    return result;
  }

  py::object stem_text(py::handle text, bool final_newline) {
    const TextBytes input(text, "stem_text");
    const std::string_view bytes = input.bytes();
    ByteBuffer out;
    {
      const py::gil_scoped_release unlocked;
      out.reserve_more(growth() * bytes.size() + 1);
      ChunkTransformer transformer = transformer_for(Mode::text);
      ByteBuffer piece;
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = piece_end(bytes, start);
        piece.clear();
        piece.append(bytes.data() + start, end - start);
        transformer.transform(piece.data(), piece.size(), final_newline && end == bytes.size(), out);
        start = end;
      }
    }
    return input.result({out.data(), out.size()});
  }

  // The JSON line of `stemkit --explain --json` for the word.
  std::string explain_json(py::handle word, bool refused) {
    std::string bytes;
    if (PyBytes_Check(word.ptr())) {
      bytes.assign(PyBytes_AS_STRING(word.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(word.ptr())));
    } else if (PyUnicode_Check(word.ptr())) {
      bytes = std::string(TextBytes(word, "explain").bytes());
    } else {
      throw py::type_error("stemkit.explain: expected a word as str or bytes, got " + type_name(word.ptr()));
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
    ChunkTransformer transformer(Mode::text, false, cache_, lexicon_or_null(), true);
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
      ByteBuffer unused;
      for (const py::handle item : texts) {
        const TextBytes input_text(item, "conflation_classes");
        const py::gil_scoped_release unlocked;
        ByteBuffer copy;
        copy.append(input_text.bytes().data(), input_text.bytes().size());
        transformer.transform(copy.data(), copy.size(), true, unused);
      }
    } else {
      if (PyUnicode_Check(input) || PyBytes_Check(input)) {
        throw py::type_error(std::string("stemkit.conflation_classes: expected an iterable of words, got one ") +
                             type_name(input) + "; pass text=True for running text");
      }
      const py::object held = list_of(input, "conflation_classes", "an iterable of str or bytes");
      Py_ssize_t index = 0;
      for (const py::handle item : held) {
        WordView view;
        if (!view_word(item.ptr(), view)) {
          throw py::type_error("stemkit.conflation_classes: item " + std::to_string(index) + " is " +
                               (item.is_none() ? std::string("None") : "of type " + type_name(item.ptr())) +
                               "; expected str or bytes");
        }
        if (view.stemmable) transformer.count(view.data, view.size);
        ++index;
      }
    }
    std::string out;
    {
      const py::gil_scoped_release unlocked;
      for (const stemkit::explain::ConflationClass& group :
           transformer.word_counts()->classes(lexicon_or_null())) {
        stemkit::explain::append_class_json(out, group);
      }
    }
    return out;
  }

 private:
  const stemkit::lexicon::Lexicon* lexicon_or_null() const { return lexicon_.empty() ? nullptr : &lexicon_; }
  std::size_t growth() const { return lexicon_.empty() ? 1 : lexicon_.growth_factor(); }
  ChunkTransformer transformer_for(Mode mode) { return ChunkTransformer(mode, false, cache_, lexicon_or_null()); }

  stemkit::lexicon::Lexicon lexicon_;
  StemCache cache_;
};

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The compiled core of stemkit; use the stemkit package instead.";
  module.attr("__version__") = STEMKIT_VERSION;
  py::options options;
  options.disable_function_signatures();

  py::class_<Core>(module, "Core")
      .def(py::init<const py::iterable&>(), py::arg("lists"))
      .def_property_readonly("listed_words", &Core::listed_words)
      .def("stem", &Core::stem, py::arg("word"),
           R"(stem(word)

The stem of one word, or None when the stemmer rejects it (anything but the ASCII
letters A-Z and a-z). str in, str out; bytes in, bytes out. A word that is its own
stem comes back as the same object.

>>> stemkit.stem("Running")
'run'
>>> stemkit.stem(b"ponies")
b'poni'
>>> stemkit.stem("don't") is None
True
)")
      .def("stem_words", &Core::stem_words, py::arg("words"),
           R"(stem_words(words)

A list of the stems of an iterable of words (list, tuple, generator, numpy or pandas
object array), with the rule of `stemkit --words`: a word the stemmer rejects comes back
unchanged, and so may a word whose stem is itself (as the same object). Each item is a
str or bytes and gives the same type. The stemming runs with the GIL released, through a
memo of stems shared by every call on the same stemmer.

>>> stemkit.stem_words(["The", "ponies", "were", "running", "x9"])
['the', 'poni', 'were', 'run', 'x9']
)")
      .def("stem_text", &Core::stem_text, py::arg("text"), py::kw_only(), py::arg("final_newline") = true,
           R"(stem_text(text, *, final_newline=True)

Running text with the rule of `stemkit --text`, as the same bytes: each word of ASCII
letters alone becomes its stem, any other word (café, naïve) and every byte between words
is kept, a carriage return before a line feed is dropped, and a text that does not end in
a line feed gets one (final_newline=False leaves that out). str in, str out; bytes in,
bytes out. The GIL is released while it runs.

>>> stemkit.stem_text("The ponies were running.")
'the poni were run.\n'
>>> stemkit.stem_text("“Running” ponies", final_newline=False)
'“run” poni'
)")
      .def("_explain_json", &Core::explain_json, py::arg("word"), py::arg("refused"))
      .def("_classes_json", &Core::classes_json, py::arg("words"), py::arg("text"));
}
