#include "text_segments.hpp"

#include <cstddef>

#include "text_rule.hpp"

namespace stemkit::web {
namespace {

// Takes the tokenizer's words and gaps, which arrive in order and cover the text, and
// records each run with what the text rule writes for it.
class SegmentSink {
 public:
  SegmentSink(std::string& out, std::vector<std::uint32_t>& segments)
      : out_(out), segments_(segments) {}

  void gap(const char* bytes, std::size_t size) {
    if (!gap_open_) {
      close_run();
      gap_open_ = true;
    }
    gap_.append(bytes, size);
  }

  void word(const char* bytes, std::size_t size, bool ascii_letters_only) {
    close_run();
    const std::size_t out_start = out_.size();
    text::append_stemmed_word(std::string_view(bytes, size), ascii_letters_only, out_);
    record(ascii_letters_only ? SegmentKind::stemmed : SegmentKind::kept, size, out_start);
  }

  // Ends the gap still open, if any.
  void close_run() {
    if (!gap_open_) return;
    gap_open_ = false;
    const std::size_t out_start = out_.size();
    // As stem_text does: a carriage return right before a line feed is dropped. A gap ends
    // at a word or at the end of the text, so the pair never spans two gaps.
    for (std::size_t i = 0; i < gap_.size(); ++i) {
      if (gap_[i] == '\r' && i + 1 < gap_.size() && gap_[i + 1] == '\n') continue;
      out_ += gap_[i];
    }
    record(SegmentKind::other, gap_.size(), out_start);
    gap_.clear();
  }

 private:
  void record(SegmentKind kind, std::size_t size, std::size_t out_start) {
    segments_.insert(segments_.end(),
                     {static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(in_),
                      static_cast<std::uint32_t>(in_ + size), static_cast<std::uint32_t>(out_start),
                      static_cast<std::uint32_t>(out_.size())});
    in_ += size;
  }

  std::string& out_;
  std::vector<std::uint32_t>& segments_;
  std::string gap_;
  bool gap_open_ = false;
  std::size_t in_ = 0;  // where the next run starts in the text
};

}  // namespace

void segment_text(std::string_view text, text::LetterOrMarkClassifier is_letter_or_mark,
                  std::string& out, std::vector<std::uint32_t>& segments) {
  SegmentSink sink(out, segments);
  text::Tokenizer<text::LetterOrMarkClassifier> tokenizer(is_letter_or_mark);
  tokenizer.feed(text, sink);
  tokenizer.finish(sink);
  sink.close_run();
}

}  // namespace stemkit::web
