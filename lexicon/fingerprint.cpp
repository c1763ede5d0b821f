#include "lexicon/fingerprint.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes/bytes.hpp"
#include "stemkit/inspect.hpp"

namespace stemkit::lexicon {
namespace {

// Raised when what the stemmer makes of a word may change without any table changing (a
// guard's test, the short-word rule, the passes' order): the fingerprint then changes too.
constexpr std::string_view stemming_revision = "1";

void add_text(byte_rules::ByteHash& hash, std::string_view text) {
  for (const char byte : text) hash.add(static_cast<unsigned char>(byte));
  hash.add(0);  // the end of a text, so that "ab" "c" and "a" "bc" differ
}

void add_number(byte_rules::ByteHash& hash, std::int64_t number) {
  add_text(hash, std::to_string(number));
}

void append_hex(std::string& out, std::uint64_t value) {
  for (int shift = 60; shift >= 0; shift -= 4) {
    out += "0123456789abcdef"[(value >> static_cast<unsigned>(shift)) & 0xFU];
  }
}

std::uint64_t tables_hash() {
  byte_rules::ByteHash hash;
  add_text(hash, stemming_revision);
  for (const inspect::RuleTableInfo& table : inspect::rule_tables()) {
    add_text(hash, table.name);
    for (const inspect::RuleRow& row : table.rows) {
      add_number(hash, row.rule);
      add_text(hash, row.suffix);
      add_text(hash, row.replacement);
      add_number(hash, row.measure_floor);
      add_text(hash, row.guard != nullptr ? row.guard : "");
    }
  }
  return hash.value();
}

// "sk1-" and the tables' hash, then "-" and the lists' when any word is listed. The lists'
// hash covers what they decide (each listed word, folded, and its stem), not their names or
// the order of their lines.
}  // namespace

std::string fingerprint(const Lexicon& lexicon) {
  static const std::uint64_t tables = tables_hash();
  std::string fingerprint = "sk1-";
  append_hex(fingerprint, tables);
  if (lexicon.empty()) return fingerprint;
  byte_rules::ByteHash hash;
  for (const auto& [word, entry] : lexicon.sorted_entries()) {
    add_text(hash, word);
    add_text(hash, entry->stem);
  }
  fingerprint += '-';
  append_hex(fingerprint, hash.value());
  return fingerprint;
}

}  // namespace stemkit::lexicon
