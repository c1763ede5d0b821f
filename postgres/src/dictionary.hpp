// The state of one dictionary of the template stemkit_template, which the SQL function
// stemkit_fingerprint(regdictionary) reads too.
#ifndef STEMKIT_POSTGRES_DICTIONARY_HPP
#define STEMKIT_POSTGRES_DICTIONARY_HPP

#include "pg_headers.hpp"
#include "stemkit/stemkit.hpp"

extern "C" {
PGDLLEXPORT Datum stemkit_dictionary_lexize(PG_FUNCTION_ARGS);
}

namespace stemkit::postgres {

// One dictionary, allocated in the memory context the server keeps for it.
struct Dictionary {
  StopList stop_words;      // empty unless StopWords is given
  stemkit::Stemmer* lists;  // Protect and Override; nullptr when neither is given
};

}  // namespace stemkit::postgres

#endif  // STEMKIT_POSTGRES_DICTIONARY_HPP
