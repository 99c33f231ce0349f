# make run            set up, build and start the interactive shell
# make run ARGS=f.qz  set up, build and run a script
# make test           set up, build and run every test (also under sanitizers,
#                     and the Windows cross-build)
# make bench          run the benchmarks against Python 3 and Lua 5.4
# make format         rewrite the C++ sources in the .clang-format style
# make check-format   fail if a C++ source is not in that style

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup configure build run test test-main test-asan build-windows bench format check-format clean

setup:
	@sh tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Running needs only the interpreter, not the tests and benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) -t quazelle
	@./$(BUILD)/quazelle $(ARGS)

test-main: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-asan: setup
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-asan -j $(JOBS) --output-on-failure

build-windows: setup
	@cmake -S . -B $(BUILD)-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	@cmake --build $(BUILD)-windows -j $(JOBS)

test: test-main test-asan build-windows

bench: build
	@python3 bench/run.py $(BUILD)/quazelle

format: setup
	@git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' | xargs clang-format -i

check-format: setup
	@sh tools/check_format.sh

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-windows
