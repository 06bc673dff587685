# Quillon: set-up, build, tests, benchmarks. Every target installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20

CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: all deps build demo test test-main test-sanitize bench run install package format clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@echo "== quillon-scan $(BUILD)/samples/demo.mp2"
	@$(BUILD)/bin/quillon-scan --settings /nonexistent/Quillon.ini $(BUILD)/samples/demo.mp2
	@echo
	@echo "== quillon-scan --rtplus ItemTitle,ItemArtist $(BUILD)/samples/demo.mp2"
	@$(BUILD)/bin/quillon-scan --rtplus ItemTitle,ItemArtist $(BUILD)/samples/demo.mp2

test: build test-main test-sanitize

test-main:
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The core tests and the fuzz targets again, built with clang under ASan and UBSan.
test-sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLON_SANITIZE=ON -DQUILLON_FUZZ=ON -DQUILLON_GUI=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target core_tests fuzz_all
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L core
	@RDSGEN=$(BUILD)/tools/rdsgen/rdsgen bash fuzz/run-fuzzers $(ASAN_BUILD)/fuzz $(FUZZ_SECONDS)

bench: build
	@bash bench/run-bench $(BUILD)

run: build
	@cmake --build $(BUILD) --target run

# Installs under $(PREFIX), below $(DESTDIR) when that is set; the programs stripped.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package quillon_<version>_<arch>.deb, in $(BUILD).
package: build
	@cd $(BUILD) && cpack -G DEB

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
