# The two commands of the README, and the pieces they are made of.
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run test bootstrap build build-asan build-release test-normal test-asan test-fuzz fuzz bench format

run: build
	./build/zornikat examples/demo

test: bootstrap test-normal test-asan build-release test-fuzz

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON -DZK_TESTS=ON >/dev/null
	cmake --build build -j $(JOBS)

build-asan: bootstrap
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DZK_WERROR=ON -DZK_TESTS=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

# What a user gets from a plain optimised build: the programs alone, with the default options.
build-release: bootstrap
	cmake -S . -B build-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-release -j $(JOBS)

test-normal: build
	cd build && ctest --output-on-failure -j $(JOBS) --no-tests=error

# The windowed end-to-end tests run in the normal build only: the display libraries themselves
# are not clean under LeakSanitizer.
test-asan: build-asan
	cd build-asan && ctest --output-on-failure -j $(JOBS) --no-tests=error -LE e2e

test-fuzz:
	@if [ -f fuzz/run-fuzz.sh ]; then bash fuzz/run-fuzz.sh 60; fi

fuzz:
	bash fuzz/run-fuzz.sh 1800

bench: build
	bash bench/run-bench.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
