/*
 * Counts distinct words in an open-addressing table and groups them by stem. A word is folded and
 * hashed in one pass, then slot_for finds or makes its slot, whose bytes live in the arena.
 * Merging goes through the same lookup and reuses the stored hashes, so no word is hashed twice.
 * Once counting is done, classes walks the table, and the append functions turn its groups into
 * text.
 */
#include "conflation/conflation_classes.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "bytes/bytes.hpp"
#include "explain/json_string.hpp"
#include "stemkit/stemmer.hpp"

namespace stemkit::classes {

// No terminating null is stored, so the pointer is of use only together with the word's size.
const char* WordArena::keep(std::string_view word) {
  if (word.size() > left_) {
    // The cursor stays in the shared block, whose free space still serves later words. With 10,000
    // bytes left, a 20,000-byte word (over 16,384) gets its own block, while a 12,000-byte one
    // starts a new shared block and gives up those 10,000.
    if (word.size() > block_bytes / 4) {  // a long word gets a block of its own
      // Left uninitialised, as by make_unique_for_overwrite, which WASI's libc++ 14 lacks.
      blocks_.push_back(std::unique_ptr<char[]>(new char[word.size()]));
      std::memcpy(blocks_.back().get(), word.data(), word.size());
      bytes_ += word.size();
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique<char[]>(block_bytes));
    cursor_ = blocks_.back().get();
    left_ = block_bytes;
  }
  char* const copy = cursor_;
  std::memcpy(copy, word.data(), word.size());
  cursor_ += word.size();
  left_ -= word.size();
  bytes_ += word.size();
  return copy;
}

void WordArena::clear() noexcept {
  blocks_.clear();
  cursor_ = nullptr;
  left_ = 0;
  bytes_ = 0;
}

bool WordCounter::add(std::string_view word, std::uint64_t times) {
  folded_.assign(word);
  const bool added = add_in_place(folded_.data(), folded_.size(), times);
  if (folded_.capacity() > (std::size_t{1} << 20)) folded_ = std::string();  // after a long word
  return added;
}

// Folding and hashing stop at the first byte that is not a letter, so a rejected word may be left
// half folded: "AB1C" becomes "ab1C".
bool WordCounter::add_in_place(char* word, std::size_t size, std::uint64_t times) {
  if (size == 0) return false;
  byte_rules::ByteHash hash;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    if (!byte_rules::is_ascii_letter(byte)) {
      ++rejected_;
      return false;
    }
    const unsigned char lower = byte_rules::fold_ascii_letter(byte);
    word[i] = static_cast<char>(lower);
    hash.add(lower);
  }
  slot_for({word, size}, hash.value()).count += times;
  return true;
}

// The reference holds only until the next call, which may grow the table and move its slots.
WordCounter::Slot& WordCounter::slot_for(std::string_view word, std::uint64_t hash) {
  // Growing before the search guarantees a free slot, without which the probe for a new word would
  // never end. With 1024 slots, the 768th word still fits (3072 > 3072 is false) and the next call
  // doubles the table. An empty table grows here too, before the mask is computed.
  if ((used_ + 1) * 4 > slots_.size() * 3) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.word == nullptr) {
      slot = {hash, arena_.keep(word), word.size(), 0};
      ++used_;
      return slot;
    }
    if (slot.hash == hash && slot.size == word.size() &&
        std::memcmp(slot.word, word.data(), word.size()) == 0) {
      return slot;
    }
  }
}

void WordCounter::grow() {
  std::vector<Slot> old = std::exchange(
      slots_, std::vector<Slot>(std::max<std::size_t>(1024, 2 * slots_.size()), Slot{}));
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.word == nullptr) continue;
    // The words are known to differ, so the first free slot will do and no bytes are compared.
    // Only the slots move; the arena's words stay put.
    std::size_t at = slot.hash & mask;
    while (slots_[at].word != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void WordCounter::clear() noexcept {
  // The table keeps its size, so refilling it need not grow it again.
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
  arena_.clear();
  rejected_ = 0;
}

void WordCounter::merge(const WordCounter& other) {
  for (const Slot& slot : other.slots_) {
    if (slot.word != nullptr) {
      slot_for({slot.word, slot.size}, slot.hash).count += slot.count;
    }
  }
  rejected_ += other.rejected_;
}

void WordCounter::absorb(WordCounter& other) {
  // If this counter holds 300 bytes of words and the other 5000, the two trade contents and only
  // the 300 bytes are copied by the merge below.
  const bool swapped = other.arena_.bytes() > arena_.bytes() || used_ == 0;
  if (swapped) {
    std::swap(slots_, other.slots_);
    std::swap(used_, other.used_);
    std::swap(arena_, other.arena_);
    std::swap(rejected_, other.rejected_);
  }
  if (other.used_ != 0 || other.rejected_ != 0) merge(other);
  other.clear();
  // Counters that absorb others grow large: the one left to be filled again starts small.
  if (swapped && other.slots_.size() > 1024) other.slots_ = std::vector<Slot>();
}

// Groups are first made in table order, which depends on the hashes and the table's size; the
// sorts at the end remove that dependence.
std::vector<ConflationClass> WordCounter::classes(const lexicon::Lexicon* lexicon) const {
  std::vector<ConflationClass> groups;
  groups.reserve(used_);  // never moved, so that the map's views of their stems hold
  std::unordered_map<std::string_view, std::size_t> group_of_stem;
  std::string buffer;
  for (const Slot& slot : slots_) {
    if (slot.word == nullptr) continue;
    const std::string_view word(slot.word, slot.size);
    const std::uint64_t count = slot.count;
    const lexicon::Entry* entry = lexicon != nullptr ? lexicon->find(word) : nullptr;
    if (entry != nullptr) {
      buffer = entry->stem;
    } else {
      buffer = word;
      // Stemming happens in place, so the length is measured again up to the null that ends the
      // stem.
      stem_word(buffer.data());  // counted words are letters only, so always accepted
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    }
    auto at = group_of_stem.find(buffer);
    if (at == group_of_stem.end()) {
      // The group keeps the stem and the map looks at it there: no more copies of a long one.
      groups.push_back({std::move(buffer), 0, {}});
      at = group_of_stem.emplace(groups.back().stem, groups.size() - 1).first;
      buffer = std::string();
    }
    ConflationClass& group = groups[at->second];
    group.total += count;
    group.members.push_back({word, count});
  }
  const auto by_count_then_word = [](const ClassMember& a, const ClassMember& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  };
  for (ConflationClass& group : groups) {
    std::sort(group.members.begin(), group.members.end(), by_count_then_word);
  }
  // Sorting moves the groups, after which the map's indexes and views no longer hold; it must not
  // be used past this point.
  std::sort(groups.begin(), groups.end(), [](const ConflationClass& a, const ConflationClass& b) {
    return a.total != b.total ? a.total > b.total : a.stem < b.stem;
  });
  return groups;
}

// Members are letters only, so ',' and ':' can separate them without escaping: "ponies" 3 times
// and "pony" once under "poni" give the fields "poni", "4" and "ponies:3,pony:1".
void append_class_tsv(std::string& out, const ConflationClass& group) {
  out += group.stem;
  out += '\t';
  out += std::to_string(group.total);
  out += '\t';
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    if (i != 0) out += ',';
    out += group.members[i].word;
    out += ':';
    out += std::to_string(group.members[i].count);
  }
  out += '\n';
}

// Each class is a complete object on its own line, so output can be written and read one class at
// a time.
void append_class_json(std::string& out, const ConflationClass& group) {
  out += "{\"stem\": ";
  explain::append_json_string(out, group.stem);
  out += ", \"total\": " + std::to_string(group.total) + ", \"words\": [";
  for (std::size_t i = 0; i < group.members.size(); ++i) {
    if (i != 0) out += ", ";
    out += "{\"word\": ";
    explain::append_json_string(out, group.members[i].word);
    out += ", \"count\": " + std::to_string(group.members[i].count) + "}";
  }
  out += "]}\n";
}

}  // namespace stemkit::classes
