// Shell completions for stemkit, made from the one flag table as --help is.
#ifndef STEMKIT_BATCH_COMPLETIONS_HPP
#define STEMKIT_BATCH_COMPLETIONS_HPP

#include <string>

namespace stemkit::batch {

// The completion scripts: for bash (a function _stemkit registered by `complete`), for zsh
// (the file _stemkit of a directory on $fpath) and for fish (stemkit.fish). A flag's FILE
// completes file names, its other values nothing; arguments complete file names.
std::string bash_completion();
std::string zsh_completion();
std::string fish_completion();

}  // namespace stemkit::batch

#endif  // STEMKIT_BATCH_COMPLETIONS_HPP
