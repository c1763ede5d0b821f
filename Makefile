# Shortcuts over the CMake presets; `make run` and `make test` are all a newcomer needs. Each
# target first installs the Debian packages it needs that are missing (deps/install).
.PHONY: all install run test release asan tsan consumer fuzz soak clean postgres postgres-test python-test python-sdist

# `make` builds every program and library, release, without tests: the programs, the static
# library and the SQLite extension in build/programs, the shared library in
# build/shared-library. The PostgreSQL extension has its own target, `make postgres`.
.DEFAULT_GOAL := all
PREFIX ?= /usr/local
all:
	@deps/install build
	cmake --preset programs -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build --preset programs
	cmake --preset shared-library -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build --preset shared-library

# Installs into PREFIX, under DESTDIR when it is given (a staging directory), as GNU makefiles
# do: the programs, their manual pages and shell completions, the headers, both libraries, the
# CMake package and stemkit.pc, and the SQLite extension. The shared library goes first and
# the static build over it, so both libraries are there and the CMake package names the
# static one.
install: all
	DESTDIR="$(DESTDIR)" cmake --install build/shared-library
	DESTDIR="$(DESTDIR)" cmake --install build/programs
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" = 0 ]; then ldconfig; fi

run:
	@deps/install build
	cmake --preset run >/dev/null
	cmake --build --preset run --target stemkit-query
	./build/run/query/stemkit-query

# The package groups of deps/debian-packages that the tests need, the web tests' apart.
TEST_GROUPS := build tests
TEST_GROUPS += postgres
TEST_GROUPS += sqlite
TEST_GROUPS += python
TEST_GROUPS += evaluation

# Every test: the C++ suite, the Python package's tests, then the WebAssembly module's Node
# and browser tests. Only where their tools cannot be installed (no root, no sudo) are the web
# tests skipped, with a message; under CI they must run.
test:
	@deps/install $(TEST_GROUPS)
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug
	python/run-tests build/debug/filter/stemkit
	@status=0; deps/install web || status=$$?; \
	if [ $$status -eq 0 ]; then $(MAKE) --no-print-directory web-test; \
	elif [ $$status -eq 2 ] && [ -z "$$CI" ]; then \
	  echo "make test: web tests skipped: their packages cannot be installed by this user" >&2; \
	else exit $$status; fi

# The Python package (python/), built and installed into build/python/venv, and its pytest
# tests against the debug build's stemkit.
python-test:
	@deps/install build python
	cmake --preset debug >/dev/null
	cmake --build --preset debug --target stemkit
	python/run-tests build/debug/filter/stemkit

# The Python package's source distribution, build/python/stemkit-VERSION.tar.gz: it carries the
# C++ sources it needs and installs anywhere the build packages are (docs/python.md).
python-sdist:
	@deps/install build python
	python/make-sdist

asan:
	@deps/install $(TEST_GROUPS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

# ThreadSanitizer's memory layout clashes with the widest address randomisation some kernels
# use, so the tests run with randomisation off.
tsan:
	@deps/install $(TEST_GROUPS)
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	setarch "$$(uname -m)" --addr-no-randomize ctest --preset tsan

# Installs static and shared builds into temporary prefixes and builds programs against them.
consumer:
	@deps/install build sqlite
	tests/consumer/run

# The soak tests: gigabyte streams through the release build's programs, one at a time.
soak:
	@deps/install $(TEST_GROUPS)
	cmake --preset release >/dev/null
	cmake --build --preset release --target soak_tests
	ctest --preset soak

# Each fuzz target for FUZZ_SECONDS (default 60) on a scratch copy of its seed corpus.
FUZZ_SECONDS ?= 60
fuzz:
	@deps/install build lint sqlite
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build

# The PostgreSQL extension (postgres/), built for the server whose pg_config is found and
# installed into that server's directories, which takes root (else sudo).
SUDO = $(shell [ -w "$$(pg_config --pkglibdir 2>/dev/null)" ] || echo sudo)
postgres:
	@deps/install build postgres
	cmake --preset run >/dev/null
	cmake --build --preset run --target stemkit_postgres
	$(SUDO) cmake --install build/run --component postgres

# The extension's tests alone (make test runs them too), against a temporary server.
postgres-test:
	@deps/install $(TEST_GROUPS)
	cmake --preset debug >/dev/null
	cmake --build --preset debug --target stemkit_postgres stemkit
	ctest --preset debug -L postgres

# The WebAssembly module and the playground (web/). `make web` serves the page on localhost.
# Everything the build makes goes to build/wasm: the module, and the npm package in
# build/wasm/package, which the tests, the playground and `npm pack` use.
.PHONY: wasm web web-test web-bench web-pack
PORT ?= 8000
WASM_PACKAGE := build/wasm/package

wasm:
	@deps/install web
	cmake -S web -B build/wasm -G Ninja --toolchain $(CURDIR)/web/wasm32-wasi.cmake >/dev/null
	cmake --build build/wasm
	@echo "$(WASM_PACKAGE)/stemkit.wasm: $$(stat -c %s $(WASM_PACKAGE)/stemkit.wasm) bytes"

web: wasm
	node web/serve.mjs $(PORT)

# The Node and browser tests, then the inputs past 2 GiB on their own, one process at a time.
# The module must also link unoptimised (build/wasm-debug), where nothing unused is dropped.
web-test: wasm
	cmake -S web -B build/wasm-debug -G Ninja --toolchain $(CURDIR)/web/wasm32-wasi.cmake \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build/wasm-debug --target stemkit_wasm
	cmake --preset release >/dev/null
	cmake --build --preset release --target stemkit-query stemkit
	cd web && npm ci --no-audit --no-fund
	cd web && node --test test/
	cd web && node --test --test-concurrency=1 large/

# The module's speed against the native programs on the corpus (see web/bench/run.sh).
web-bench: wasm
	cmake --preset release >/dev/null
	cmake --build --preset release --target stemkit stem_word_benchmark
	web/bench/run.sh

PACK_CHECK := import { stem } from "stemkit-wasm"; const got = stem("running"); \
  if (got !== "run") throw new Error(`stem("running") is $${got}`); \
  console.log("stemkit-wasm from its tarball: running -> run");

# The npm package, then a clean project that installs it from the tarball and stems a word.
web-pack: wasm
	rm -f build/wasm/stemkit-wasm-*.tgz
	cd $(WASM_PACKAGE) && npm pack --pack-destination ..
	rm -rf build/wasm/pack-check && mkdir build/wasm/pack-check
	cd build/wasm/pack-check && echo '{"name": "pack-check", "private": true}' >package.json && \
	  npm install --no-audit --no-fund ../stemkit-wasm-*.tgz && \
	  node --input-type=module -e '$(PACK_CHECK)'
