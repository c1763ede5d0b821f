# Shortcuts over the CMake presets; `make run` and `make test` are all a newcomer needs.
.PHONY: run test release asan consumer clean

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

# Installs static and shared builds into temporary prefixes and builds programs against them.
consumer:
	tests/consumer/run

clean:
	rm -rf build
