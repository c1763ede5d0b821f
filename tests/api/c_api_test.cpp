// The C API gives what the C++ API gives, owns and frees its memory cleanly (these run under
// the sanitizers too) and reports bad arguments as a status.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stemkit/stemkit.h"
#include "stemkit/stemkit.hpp"

namespace {

// A stemkit_buffer freed at the end of the scope.
struct OwnedBuffer {
  // Starts out holding nothing, and the destructor hands this same state to stemkit_buffer_free
  // when a test ends before any call has filled it.
  stemkit_buffer buffer{nullptr, 0, 0};
  OwnedBuffer() = default;
  // Two copies would hold one data pointer, and both destructors would free it.
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() { stemkit_buffer_free(&buffer); }
  // Built from the size rather than a terminator, so zero bytes inside the data count. The view
  // points into the buffer: take a fresh one after each call that appends, since growing may move
  // the data.
  [[nodiscard]] std::string_view view() const { return {buffer.data, buffer.size}; }
};

using Counter = std::unique_ptr<stemkit_counter, decltype(&stemkit_counter_free)>;
using Forms = std::unique_ptr<stemkit_readable_forms, decltype(&stemkit_readable_forms_free)>;

// The stems lie end to end with no separator, so only ends[] tells them apart. A rejected word and
// the empty word both add no bytes; accepted[] is what distinguishes them.
TEST(CApi, ManyWordsAppendTheirStemsAfterWhatTheBufferHeld) {
  const std::array<const char*, 5> words{"ponies", "don't", "", "Connected", "cat\0s"};
  // Lengths are passed beside the pointers because a word may hold a zero byte: measured by its
  // terminator, "cat\0s" would be the acceptable word "cat" instead of a five-byte word to reject.
  const std::array<std::size_t, 5> sizes{6, 5, 0, 9, 5};
  std::array<std::size_t, 5> ends{};
  std::array<unsigned char, 5> accepted{};
  OwnedBuffer out;
  ASSERT_EQ(stemkit_stem_text(nullptr, "kept ", 5, &out.buffer), STEMKIT_OK);
  ASSERT_EQ(stemkit_stem_words(nullptr, words.data(), sizes.data(), words.size(), &out.buffer,
                               ends.data(), accepted.data()),
            STEMKIT_OK);
  const stemkit::Stemmer stemmer;
  // The ends count from the start of the buffer, not of this call's output. "kept " fills bytes 0
  // to 4, so "poni" ends at 9, and the rejected "don't" and the empty word end at 9 as well.
  std::size_t begin = 5;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto stem = stemmer.stem(std::string_view(words[i], sizes[i]));
    EXPECT_EQ(accepted[i] != 0, stem.has_value()) << words[i];
    EXPECT_EQ(out.view().substr(begin, ends[i] - begin), stem.value_or("")) << words[i];
    begin = ends[i];
  }
  EXPECT_EQ(out.view().substr(0, 5), "kept ");
  EXPECT_EQ(begin, out.buffer.size);
  // The terminator lies one past the counted size, so data can be read as a C string.
  EXPECT_EQ(out.buffer.data[out.buffer.size], '\0');
}

TEST(CApi, TextOptionsAreTheCppOptions) {
  // One entry a line: the stem, the form to show for it and a count, separated by tabs.
  const std::string_view map = "poni\tponies\t3\nrun\trunning\t2\n";
  stemkit_error* error = nullptr;
  const Forms forms(stemkit_readable_forms_from_text(map.data(), map.size(), "map", &error),
                    stemkit_readable_forms_free);
  ASSERT_NE(forms, nullptr) << stemkit_error_message(error);
  const std::string_view text = "RUNNING Ponies ran; the PONY runs.\n";
  const stemkit::Stemmer stemmer;
  // Both elements must have one type for the braced list to deduce, hence the conversion of the
  // enumerator to unsigned.
  for (const unsigned flags : {0U, unsigned{STEMKIT_KEEP_CASE}}) {
    for (const bool readable : {false, true}) {
      const stemkit_text_options options{sizeof(stemkit_text_options), flags,
                                         readable ? forms.get() : nullptr};
      OwnedBuffer out;
      ASSERT_EQ(stemkit_stem_text_with(nullptr, text.data(), text.size(), &options, &out.buffer),
                STEMKIT_OK);
      stemkit::TextOptions cpp{.keep_case = flags != 0, .readable = {}};
      if (readable) cpp.readable = stemkit::ReadableForms::from_text(map, "map");
      EXPECT_EQ(out.view(), stemmer.stem_text(text, cpp)) << flags << readable;
    }
  }
  // A flag bit the library does not know is refused rather than ignored, and the refusal leaves
  // the buffer empty.
  const stemkit_text_options unknown_flag{sizeof(stemkit_text_options), 4U, nullptr};
  OwnedBuffer out;
  EXPECT_EQ(stemkit_stem_text_with(nullptr, "a", 1, &unknown_flag, &out.buffer),
            STEMKIT_INVALID_ARGUMENT);
  EXPECT_EQ(out.buffer.size, 0U);
}

// The runs a C caller gets, gathered; `stop_after` runs (0: never) and it asks to stop.
struct SegmentsSeen {
  std::vector<stemkit_segment> runs;
  std::size_t stop_after = 0;
  // Static, so that it converts to the plain function pointer the C API takes; the object itself
  // travels through the context pointer.
  static int take(void* context, const stemkit_segment* segment) {
    auto& seen = *static_cast<SegmentsSeen*>(context);
    seen.runs.push_back(*segment);
    // The run is recorded before the count is compared, so the run that stops the work is among
    // those seen. With stop_after at 0 the two can't match, because at least one run is held by
    // now.
    return seen.runs.size() == seen.stop_after ? 1 : 0;
  }
};

TEST(CApi, SegmentsAreTheCppSegments) {
  const std::string_view text = "Ponies, caf\xc3\xa9s\r\nRUNNING";
  const stemkit::Stemmer stemmer;
  for (const unsigned flags : {0U, unsigned{STEMKIT_KEEP_CASE}}) {
    const stemkit_text_options options{sizeof(stemkit_text_options), flags, nullptr};
    OwnedBuffer out;
    ASSERT_EQ(stemkit_stem_text(nullptr, "kept ", 5, &out.buffer), STEMKIT_OK);
    SegmentsSeen seen;
    ASSERT_EQ(stemkit_segment_text(nullptr, text.data(), text.size(), &options, &out.buffer,
                                   SegmentsSeen::take, &seen),
              STEMKIT_OK);
    const stemkit::SegmentedText cpp = stemmer.segment_text(text, {.keep_case = flags != 0});
    EXPECT_EQ(out.view(), "kept " + cpp.output) << flags;
    ASSERT_EQ(seen.runs.size(), cpp.segments.size()) << flags;
    for (std::size_t k = 0; k < seen.runs.size(); ++k) {
      const stemkit::TextSegment& want = cpp.segments[k];
      // The cast compares the numbers themselves, so the C constants must keep the values of the
      // C++ enumerators.
      EXPECT_EQ(seen.runs[k].kind, static_cast<stemkit_segment_kind>(want.kind)) << k;
      EXPECT_EQ(seen.runs[k].text_begin, want.text_begin) << k;
      EXPECT_EQ(seen.runs[k].text_end, want.text_end) << k;
      // Output ranges count from where this call began to append, unlike the ends of
      // stemkit_stem_words. The run for "Ponies" has the range 0 to 4 although its bytes lie at 5
      // to 9, behind "kept ".
      EXPECT_EQ(seen.runs[k].output_begin, want.output_begin) << k;
      EXPECT_EQ(seen.runs[k].output_end, want.output_end) << k;
    }
  }
  // A sink that stops the work leaves the buffer as it was; bad arguments are a status.
  OwnedBuffer out;
  SegmentsSeen stopping;
  stopping.stop_after = 2;
  EXPECT_EQ(stemkit_segment_text(nullptr, text.data(), text.size(), nullptr, &out.buffer,
                                 SegmentsSeen::take, &stopping),
            STEMKIT_STOPPED);
  // Once the sink has returned non-zero it is not called again, though the text holds more than
  // two runs.
  EXPECT_EQ(stopping.runs.size(), 2U);
  EXPECT_EQ(out.buffer.size, 0U);
  EXPECT_EQ(stemkit_segment_text(nullptr, text.data(), text.size(), nullptr, &out.buffer, nullptr,
                                 nullptr),
            STEMKIT_INVALID_ARGUMENT);
  // A null text is refused here because its size claims three bytes.
  EXPECT_EQ(stemkit_segment_text(nullptr, nullptr, 3, nullptr, &out.buffer, SegmentsSeen::take,
                                 &stopping),
            STEMKIT_INVALID_ARGUMENT);
}

TEST(CApi, AMalformedReadableMapIsTheCppError) {
  // The line lacks its third field, the count.
  const std::string_view map = "poni\tponies\n";
  stemkit_error* error = nullptr;
  EXPECT_EQ(stemkit_readable_forms_from_text(map.data(), map.size(), "map.tsv", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(stemkit_error_status(error), STEMKIT_BAD_LIST);
  // Stays empty if the C++ call does not throw, so the comparison with the C message below shows
  // that too.
  std::string expected;
  try {
    (void)stemkit::ReadableForms::from_text(map, "map.tsv");
  } catch (const stemkit::Error& failure) {
    expected = failure.what();
  }
  EXPECT_EQ(stemkit_error_message(error), expected);
  stemkit_error_free(error);
}

TEST(CApi, CountersAreTheCppCounters) {
  const std::array<std::string_view, 2> texts{"Running runs, the RUNNER ran.", "Ponies, a pony."};
  // The deleter is a function pointer, so it has to be given to each unique_ptr beside the object
  // it will free.
  const Counter whole(stemkit_counter_new(), stemkit_counter_free);
  stemkit::ClassCounter cpp;
  for (const std::string_view text : texts) {
    // Each text is counted on its own and then merged, while the C++ counter takes both texts
    // directly; the totals have to agree all the same.
    const Counter part(stemkit_counter_new(), stemkit_counter_free);
    ASSERT_EQ(stemkit_counter_add_text(part.get(), text.data(), text.size()), STEMKIT_OK);
    ASSERT_EQ(stemkit_counter_merge(whole.get(), part.get()), STEMKIT_OK);
    cpp.add_text(text);
  }
  EXPECT_EQ(stemkit_counter_add_word(whole.get(), "runs", 4, 5), STEMKIT_OK);
  // A rejected word must leave no trace: the C++ counter is not given it, and the distinct counts
  // are still compared below.
  EXPECT_EQ(stemkit_counter_add_word(whole.get(), "don't", 5, 1), STEMKIT_REJECTED);
  cpp.add_word("runs", 5);
  EXPECT_EQ(stemkit_counter_distinct_words(whole.get()), cpp.distinct_words());
  const stemkit::Stemmer stemmer;
  for (const int format : {STEMKIT_CLASSES_TSV, STEMKIT_CLASSES_JSON}) {
    OwnedBuffer out;
    ASSERT_EQ(stemkit_counter_classes(whole.get(), nullptr, format, &out.buffer), STEMKIT_OK);
    EXPECT_EQ(out.view(), cpp.classes_text(stemmer, format == STEMKIT_CLASSES_JSON));
  }
  OwnedBuffer forms;
  ASSERT_EQ(stemkit_counter_display_forms(whole.get(), nullptr, &forms.buffer), STEMKIT_OK);
  EXPECT_EQ(forms.view(), cpp.display_forms_text(stemmer));
  // A counter can't be merged into itself; the call reports that instead of doubling the counts.
  EXPECT_EQ(stemkit_counter_merge(whole.get(), whole.get()), STEMKIT_INVALID_ARGUMENT);
  EXPECT_EQ(stemkit_counter_classes(whole.get(), nullptr, 2, &forms.buffer),
            STEMKIT_INVALID_ARGUMENT);
}

TEST(CApi, AStemInItsWordsCase) {
  std::array<char, 8> out{};
  ASSERT_EQ(stemkit_with_case_of("Running", 7, "run", 3, out.data(), out.size()), STEMKIT_OK);
  EXPECT_STREQ(out.data(), "Run");
  // Two bytes can't hold the three letters of "Run", and the call says so by its status.
  EXPECT_EQ(stemkit_with_case_of("Running", 7, "run", 3, out.data(), 2), STEMKIT_TOO_SMALL);
}

}  // namespace
