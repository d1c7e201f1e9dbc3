# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test clean bench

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

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSMARU_BENCH=ON -DTESSMARU_GUI=OFF -DTESSMARU_TESTS=ON
	cmake --build build-bench -j $(JOBS) --target tessmaru_bench
	build-bench/bench/tessmaru_bench --benchmark_repetitions=3 --benchmark_min_time=0.2 \
	  --benchmark_out=build-bench/bench-results.json --benchmark_out_format=json
	python3 bench/report.py build-bench/bench-results.json
