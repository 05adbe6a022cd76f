# Thin wrapper over CMake. `make run` and `make test` do all the set-up on a fresh Debian machine.
# Sanitizer builds take about 1.5 GiB a compiler: cap the jobs by the memory free now.
JOBS ?= $(shell awk -v n=$$(nproc) '/MemAvailable/ {j=int($$2/1572864); if (j<1) j=1; print (j<n?j:n)}' /proc/meminfo)
RELEASE := build/release
CHECK := build/check
ARGS ?=
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps build run test bench format format-check clean

deps:
	@scripts/install-deps

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS_BENCH=ON -DKS_TESTS=OFF

$(CHECK)/build.ninja: | deps
	cmake -S . -B $(CHECK) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS_SANITIZE=ON -DKS_WERROR=ON

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target ks1

run: build
	./$(RELEASE)/bin/ks1 $(ARGS)

test: deps $(CHECK)/build.ninja
	cmake --build $(CHECK) -j $(JOBS)
	cd $(CHECK) && ctest --output-on-failure -j $(JOBS)

bench: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

format:
	clang-format -i $(SOURCES)

format-check:
	clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
