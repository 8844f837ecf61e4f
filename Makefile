# Ferrox: a thin wrapper around CMake.
#   make demo           build fx, fxsetup and fxmsg (not the tests), lay out the
#                       demo node in build/demo and run fx on it
#   make test           build and run every test
#   make test-sanitize  the same tests with AddressSanitizer and UBSan
#   make bench          measure a Release fx against its baselines (bench/README.md)
#   make fuzz           build the libFuzzer harnesses of fuzz/ with clang
#   make fuzz-smoke     run each harness for 30 seconds from its seed corpus
#   make install        the programs (stripped), manual pages, bash completion and
#                       documents under PREFIX (/usr/local; PREFIX=~/.local for one user)
BUILD ?= build
SAN_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
BENCH_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build demo test test-sanitize deps install deb fuzz fuzz-smoke bench clean

all: build

deps:
	@sh tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

demo: deps
	@sh tools/quiet-build.sh $(BUILD) $(JOBS) "$(CMAKE_FLAGS)" fx fxsetup fxmsg
	@sh tools/demo.sh $(BUILD)

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFERROX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j$(JOBS)

fuzz:
	@FERROX_EXTRA_PACKAGES="clang libclang-rt-14-dev" sh tools/ensure-deps.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DFERROX_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz-smoke: fuzz
	sh fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A benchmark reports; it is not part of the tests.
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DFERROX_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target fx fxsetup
	cmake -S bench -B $(BENCH_BUILD)/bench -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD)/bench -j$(JOBS)
	$(BENCH_BUILD)/bench/fxbench --fx $(BENCH_BUILD)/fx --fxsetup $(BENCH_BUILD)/fxsetup $(BENCH_FLAGS)

# The programs go in stripped of their symbols, as a package installs them.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
