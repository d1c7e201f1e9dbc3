# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test clean bench format

deps:
	@bash scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# clang-format over the C++ files this branch changes against main and the untracked
# ones (on main: those changed in the work tree), or over FILES="a.cpp b.h" when given.
FILES ?=
format:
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
# symbol sweep (its paths the other tests take too) and the allocation counters,
# which replace operator new under valgrind's own.
MEMCHECK_SKIP ?= (^(MainWindow|QtClipboard|DesktopEndToEnd|AppStyle|AppExceptionReport|ChainAllocations|Consumer)\.|Sweep)
MEMCHECK_OPTIONS = -q --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=1 --num-callers=30

.PHONY: test-sanitize test-sanitize-gcc test-thread fuzz memcheck

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CLANG_FLAGS) -DTESSMARU_FUZZ_SMOKE_SECONDS=$(FUZZ_SMOKE_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The same sanitizers built by g++, whose headers and checks differ from clang's (its
# intrinsics store through plain typed pointers, which its UBSan checks for
# alignment): the suite without the fuzzers, which need clang, and without the Qt
# window, whose tests the clang pass runs.
GCC_SANITIZE_BUILD ?= build-sanitize-gcc
test-sanitize-gcc: deps
	cmake -S . -B $(GCC_SANITIZE_BUILD) -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTESSMARU_SANITIZE=ON \
	  -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(GCC_SANITIZE_BUILD) -j $(JOBS)
	cd $(GCC_SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Threads: the tool (its batches run lines on threads) and the tests that run it or
# start threads, built with ThreadSanitizer (g++); only those programs are built.
# The suppressions name libraries built without the sanitizer, never our code.
THREAD_BUILD ?= build-thread
THREAD_TESTS = cli_test cli_batch_test cli_run_cases_test cli_targets_test cli_options_test cli_watch_test \
  cli_pictures_test cli_start_up_test platform_file_io platform_messages platform_text
THREAD_ENV = TSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/tsan.supp:halt_on_error=1:second_deadlock_stack=1
empty :=
space := $(empty) $(empty)
test-thread: deps
	cmake -S . -B $(THREAD_BUILD) -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTESSMARU_SANITIZE_THREAD=ON \
	  -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(THREAD_BUILD) -j $(JOBS) --target tessmaru $(THREAD_TESTS)
	cd $(THREAD_BUILD) && $(THREAD_ENV) ctest --output-on-failure -j $(JOBS) -L '^($(subst $(space),|,$(THREAD_TESTS)))$$'

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CLANG_FLAGS) -DTESSMARU_GUI=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_code fuzz_encoder fuzz_series fuzz_pbm fuzz_tool
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) $(SANITIZER_ENV) bash fuzz/run.sh $(FUZZ_BUILD)

memcheck: build
	@command -v valgrind >/dev/null || { echo "memcheck needs valgrind (apt-get install valgrind)"; exit 1; }
	cd $(BUILD) && ctest -T memcheck -E '$(MEMCHECK_SKIP)' -j $(JOBS) --output-on-failure \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite 'MemoryCheckCommandOptions=$(MEMCHECK_OPTIONS)' \
	  --overwrite MemoryCheckSuppressionFile=$(CURDIR)/tests/reliability/valgrind.supp

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSMARU_BENCH=ON -DTESSMARU_GUI=OFF -DTESSMARU_TESTS=ON
	cmake --build build-bench -j $(JOBS) --target tessmaru_bench
	build-bench/bench/tessmaru_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=0.1 --benchmark_out=build-bench/bench-results.json --benchmark_out_format=json
	python3 bench/report.py build-bench/bench-results.json
	cmake --build build-bench -j $(JOBS) --target tessmaru
	python3 bench/whole_process.py build-bench/cli/tessmaru
	python3 bench/batch.py build-bench/cli/tessmaru
