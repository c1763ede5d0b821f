# Shortcuts over the CMake presets; `make run` and `make test` are all a newcomer needs.
.PHONY: run test release asan tsan consumer fuzz soak clean

run:
	cmake --preset release >/dev/null
	cmake --build --preset release --target stemkit-query
	./build/release/console/stemkit-query

test:
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug

asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

# ThreadSanitizer's memory layout clashes with the widest address randomisation some kernels
# use, so the tests run with randomisation off.
tsan:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	setarch "$$(uname -m)" --addr-no-randomize ctest --preset tsan

# Installs static and shared builds into temporary prefixes and builds programs against them.
consumer:
	tests/consumer/run

# The soak tests: gigabyte streams through the release build's programs, one at a time.
soak:
	cmake --preset release >/dev/null
	cmake --build --preset release --target soak_tests
	ctest --preset soak

# Each fuzz target for FUZZ_SECONDS (default 60) on a scratch copy of its seed corpus.
FUZZ_SECONDS ?= 60
fuzz:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
