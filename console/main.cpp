/*
 * Runs the query loop and exits with status 0 when it returns.
 */
#include "query_loop.hpp"

int main() {
  stemkit::console::query_loop();
}
