# Thin wrapper over CMake. `make run` and `make test` do all the set-up on a fresh Debian machine.
# Sanitizer builds take about 1.5 GiB a compiler: cap the jobs by the memory free now.
JOBS ?= $(shell awk -v n=$$(nproc) '/MemAvailable/ {j=int($$2/1572864); if (j<1) j=1; print (j<n?j:n)}' /proc/meminfo)
RELEASE := build/release
CHECK := build/check
COVERAGE := build/coverage
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
ARGS ?=
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps build run test soak coverage fuzz fuzz-build fuzz-test bench unity-off mutants format \
	format-check clean

deps:
	@scripts/install-deps

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS_BENCH=ON -DKS_TESTS=OFF

# The fuzz targets need clang: every library is built a second time, instrumented, in its own tree.
$(FUZZ)/build.ninja: | deps
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
		-DKS_TESTS=OFF -DKS_FUZZ=ON -DKS_WERROR=ON

$(CHECK)/build.ninja: | deps
	cmake -S . -B $(CHECK) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS_SANITIZE=ON -DKS_WERROR=ON

# The coverage tree: gcov counters at -O0, no sanitizers; only the program and the kit's writer.
$(COVERAGE)/build.ninja: | deps
	cmake -S . -B $(COVERAGE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS_COVERAGE=ON

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target ks1

run: build
	./$(RELEASE)/bin/ks1 $(ARGS)

test: deps $(CHECK)/build.ninja
	cmake --build $(CHECK) -j $(JOBS)
	cd $(CHECK) && ctest --output-on-failure -j $(JOBS)

# The long soak: seeded random players (SOAK_COUNT chooses for each of SOAK_SEEDS) through the
# MCP server and as --play routes on the kit's folder, each answer within SOAK_LIMIT seconds.
SOAK_COUNT ?= 20000
SOAK_SEEDS ?= 1,2,3,4
SOAK_LIMIT ?= 30
SOAK_JOBS ?= 4
# The coverage tree runs unoptimised and writes its counters at every end: a longer answer limit.
COVERAGE_LIMIT ?= 120
soak: deps $(CHECK)/build.ninja
	cmake --build $(CHECK) -j $(JOBS) --target ks1 write-gamefolder
	scripts/soak --bin $(CHECK)/bin/ks1 --writer $(CHECK)/tests/kit/write-gamefolder \
		--count $(SOAK_COUNT) --seeds $(SOAK_SEEDS) --limit $(SOAK_LIMIT) --jobs $(SOAK_JOBS)

# What a played game runs: the long soak on the coverage tree's program (and, where the machine
# has Xvfb, the window road tests of the check tree against it), then its lines and functions
# of ks1/, app/ and engine/ by room.
coverage: deps $(COVERAGE)/build.ninja $(CHECK)/build.ninja
	cmake --build $(COVERAGE) -j $(JOBS) --target ks1 write-gamefolder
	if command -v Xvfb >/dev/null; then cmake --build $(CHECK) -j $(JOBS) --target app_tests; fi
	scripts/coverage --tree $(COVERAGE) --count $(SOAK_COUNT) --seeds $(SOAK_SEEDS) \
		--limit $(COVERAGE_LIMIT) --jobs $(SOAK_JOBS) $$(command -v Xvfb >/dev/null && echo --window $(CHECK)/tests/app_tests)

# The fuzz tree: clang 16 with libFuzzer; its ctest runs each target once over its seeds.
fuzz-test: fuzz-build
	cd $(FUZZ) && ctest --output-on-failure -j $(JOBS)

fuzz-build: deps $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)

# Each target fuzzes for FUZZ_SECONDS from its seeds, FUZZ_JOBS targets at a time; findings are
# written to $(FUZZ)/findings, the grown corpora kept in $(FUZZ)/corpus.
fuzz: fuzz-build
	scripts/fuzz-run $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# One source a unit: each source compiles with its own includes only (a unity batch would hide a
# missing one behind a batch mate). Not part of CI; the mutation check builds its trees the same
# way, so the compiler cache serves both.
NOUNITY := build/nounity
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)
unity-off: deps
	cmake -S . -B $(NOUNITY) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
		-DKS_UNITY=OFF -DKS_TESTS=ON $(LAUNCHER)
	cmake --build $(NOUNITY) -j $(JOBS)

# The mutation check: one-line faults in the sources of ROOM (one or more folders, e.g.
# ROOM=ks1/starport), each built and tested in build/mutants/<room>; the survivors are reported.
# MUTANTS_ARGS passes more (--recheck, --list, --parallel 2, --no-headers).
MUTANTS_MAX ?= 40
MUTANTS_SEED ?= 1
MUTANTS_JOBS ?= 3
MUTANTS_ARGS ?=
mutants: deps
	$(if $(ROOM),,$(error make mutants needs ROOM=<folder>, e.g. ROOM=ks1/starport))
	scripts/mutants $(ROOM) --max $(MUTANTS_MAX) --seed $(MUTANTS_SEED) --jobs $(MUTANTS_JOBS) \
		$(MUTANTS_ARGS)

format:
	clang-format -i $(SOURCES)

format-check:
	clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
