# SPDX-License-Identifier: MIT
# The commands of the README: `make run`, `make test`, `make package`, `make install`.
# Each installs the Debian packages it needs first (scripts/deps.sh, by group).
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps deps-test build run test clean bench format install package docs

deps:
	@bash scripts/deps.sh run
deps-test:
	@bash scripts/deps.sh run test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The developer's build, tests and all. A build that `make run` configured without
# the tests gets them now.
build: deps-test $(BUILD)/CMakeCache.txt
	@! grep -q '^TESSMARU_TESTS:BOOL=OFF' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DTESSMARU_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# Only what building and running need: a new build folder is configured without the
# tests (and their libraries); one that has them keeps them.
run: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DTESSMARU_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The programs, the libraries and everything the packages hold, under PREFIX (and
# DESTDIR, for a staged install), from a Release build of its own.
INSTALL_BUILD ?= $(BUILD)/install-release
install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSMARU_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD)

# The Debian packages tessmaru, tessmaru-gui and libtessmaru-dev in $(BUILD)/packages/,
# from a Release build for /usr with Debian's hardening flags, then lintian over them:
# an error fails the target. The tool links the system's shared libraries as any
# Debian program does.
PACKAGE_BUILD ?= $(BUILD)/package-release
PACKAGES = $(abspath $(BUILD))/packages
package: export SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
package:
	@bash scripts/deps.sh run package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DTESSMARU_TESTS=OFF \
	  "-DCMAKE_C_FLAGS=$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now -Wl,--as-needed" $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -rf $(PACKAGES) && cd $(PACKAGE_BUILD) && cpack -G DEB -B $(PACKAGES)
	rm -rf $(PACKAGES)/_CPack_Packages
	lintian --fail-on error --display-info $(PACKAGES)/*.deb
	@ls -l $(PACKAGES)

# The API reference of the installed headers, in $(BUILD)/docs/html/index.html.
docs:
	@bash scripts/deps.sh run docs
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target docs

# clang-format over the C++ files this branch changes against main and the untracked
# ones (on main: those changed in the work tree), or over FILES="a.cpp b.h" when given.
FILES ?=
format:
	@bash scripts/deps.sh format
	@bash scripts/format.sh $(FILES)

# Reliability: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, with a short run of every fuzzer among its tests, and g++), the threads under
# ThreadSanitizer, the fuzzers for FUZZ_SECONDS each, and the suite under valgrind.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 25
FUZZ_JOBS ?= 4
CLANG_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSMARU_SANITIZE=ON -DTESSMARU_FUZZ=ON
SANITIZER_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Under valgrind: everything but the Qt window (its tests run under ASan), the slow
# symbol sweep, the table of PNG files and the pictures read back (their paths the
# other tests take too: zxing-cpp reads megapixels) and the allocation counters,
# which replace operator new under valgrind's own.
MEMCHECK_SKIP ?= (^(MainWindow|QtClipboard|DesktopEndToEnd|AppStyle|AppExceptionReport|ChainAllocations|Consumer|PngFile|ReadBack)\.|Sweep)
MEMCHECK_OPTIONS = -q --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=1 --num-callers=30

.PHONY: test-sanitize test-sanitize-gcc test-thread fuzz memcheck

test-sanitize:
	@bash scripts/deps.sh run test sanitize
	cmake -S . -B $(SANITIZE_BUILD) $(CLANG_FLAGS) -DTESSMARU_FUZZ_SMOKE_SECONDS=$(FUZZ_SMOKE_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The same sanitizers built by g++, whose headers and checks differ from clang's (its
# intrinsics store through plain typed pointers, which its UBSan checks for
# alignment): the suite without the fuzzers, which need clang, and without the Qt
# window, whose tests the clang pass runs.
GCC_SANITIZE_BUILD ?= build-sanitize-gcc
test-sanitize-gcc:
	@bash scripts/deps.sh run test sanitize
	cmake -S . -B $(GCC_SANITIZE_BUILD) -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTESSMARU_SANITIZE=ON \
	  -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(GCC_SANITIZE_BUILD) -j $(JOBS)
	cd $(GCC_SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Threads: the tool (its batches run lines on threads) and the tests that run it or
# start threads, built with ThreadSanitizer (g++); only those programs are built.
# The suppressions name libraries built without the sanitizer, never our code.
THREAD_BUILD ?= build-thread
THREAD_TESTS = cli_test cli_batch_test cli_run_cases_test cli_targets_test cli_options_test cli_watch_test \
  cli_pictures_test cli_processor_features_test platform_file_io platform_messages platform_text
THREAD_ENV = TSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/tsan.supp:halt_on_error=1:second_deadlock_stack=1
empty :=
space := $(empty) $(empty)
test-thread:
	@bash scripts/deps.sh run test sanitize
	cmake -S . -B $(THREAD_BUILD) -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTESSMARU_SANITIZE_THREAD=ON \
	  -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(THREAD_BUILD) -j $(JOBS) --target tessmaru $(THREAD_TESTS)
	cd $(THREAD_BUILD) && $(THREAD_ENV) ctest --output-on-failure -j $(JOBS) -L '^($(subst $(space),|,$(THREAD_TESTS)))$$'

fuzz:
	@bash scripts/deps.sh run test sanitize
	cmake -S . -B $(FUZZ_BUILD) $(CLANG_FLAGS) -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_code fuzz_encoder fuzz_series fuzz_pbm fuzz_tool
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) $(SANITIZER_ENV) bash fuzz/run.sh $(FUZZ_BUILD)

memcheck: build
	@bash scripts/deps.sh memcheck
	@command -v valgrind >/dev/null || { echo "memcheck needs valgrind (apt-get install valgrind)"; exit 1; }
	cd $(BUILD) && ctest -T memcheck -E '$(MEMCHECK_SKIP)' -j $(JOBS) --output-on-failure \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite 'MemoryCheckCommandOptions=$(MEMCHECK_OPTIONS)' \
	  --overwrite MemoryCheckSuppressionFile=$(CURDIR)/tests/reliability/valgrind.supp

bench:
	@bash scripts/deps.sh run test bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSMARU_BENCH=ON -DTESSMARU_GUI=OFF -DTESSMARU_TESTS=ON
	cmake --build build-bench -j $(JOBS) --target tessmaru_bench
	build-bench/bench/tessmaru_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=0.1 --benchmark_out=build-bench/bench-results.json --benchmark_out_format=json
	python3 bench/report.py build-bench/bench-results.json
	cmake --build build-bench -j $(JOBS) --target tessmaru
	python3 bench/whole_process.py build-bench/cli/tessmaru
	python3 bench/batch.py build-bench/cli/tessmaru
	python3 bench/read_back.py build-bench/cli/tessmaru
	python3 bench/count_search.py build-bench/cli/tessmaru
