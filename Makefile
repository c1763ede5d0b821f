# Shortcuts over the CMake presets; `make run` and `make test` are all a newcomer needs.
.PHONY: run test release asan tsan consumer fuzz soak clean

run:
	cmake --preset release >/dev/null
	cmake --build --preset release --target stemkit-query
	./build/release/console/stemkit-query

# Every test: the C++ suite, then the WebAssembly module's Node and browser tests. Where the
# web tests' tools are missing they are skipped with a message; under CI they must be there.
test:
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug
	@missing=$$(web/missing-tools); \
	if [ -z "$$missing" ]; then $(MAKE) --no-print-directory web-test; \
	elif [ -n "$$CI" ]; then echo "make test: the web tests need: $$missing" >&2; exit 1; \
	else echo "make test: web tests skipped, missing: $$missing (.ci/run installs them)" >&2; fi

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

# The WebAssembly module and the playground (web/). `make web` serves the page on localhost.
.PHONY: wasm web web-test web-pack
PORT ?= 8000
WASM_PACKAGES := wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32

wasm:
	@test -f /usr/lib/wasm32-wasi/libc.a -a -f /usr/lib/wasm32-wasi/libc++.a || \
	  { echo "make: the WebAssembly build needs: apt-get install $(WASM_PACKAGES)" >&2; exit 1; }
	cmake -S web -B build/wasm -G Ninja --toolchain $(CURDIR)/web/wasm32-wasi.cmake >/dev/null
	cmake --build build/wasm
	@echo "web/stemkit.wasm: $$(stat -c %s web/stemkit.wasm) bytes"

web: wasm
	node web/serve.mjs $(PORT)

web-test: wasm
	cmake --preset release >/dev/null
	cmake --build --preset release --target stemkit-query stemkit
	cd web && npm ci --no-audit --no-fund
	cd web && node --test test/

PACK_CHECK := import { stem } from "stemkit-wasm"; const got = stem("running"); \
  if (got !== "run") throw new Error(`stem("running") is $${got}`); \
  console.log("stemkit-wasm from its tarball: running -> run");

# The npm package, then a clean project that installs it from the tarball and stems a word.
web-pack: wasm
	cd web && npm pack --pack-destination ../build/wasm
	rm -rf build/wasm/pack-check && mkdir build/wasm/pack-check
	cd build/wasm/pack-check && echo '{"name": "pack-check", "private": true}' >package.json && \
	  npm install --no-audit --no-fund ../stemkit-wasm-*.tgz && \
	  node --input-type=module -e '$(PACK_CHECK)'

