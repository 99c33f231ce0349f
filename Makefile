# make run            set up, build and start the interactive shell
# make run ARGS=f.qz  set up, build and run a script
# make test           set up, build and run every test (also under sanitizers,
#                     and the Windows cross-build)
# make web            build the web playground into build-web/site (needs emcc)
# make serve          build it and serve it on http://localhost:8000
# make bench          run the benchmarks against Python 3 and Lua 5.4

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup configure build run test test-main test-asan build-windows web serve test-web bench clean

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

# Debian's emscripten needs its own Node modules (acorn) on the path.
EMENV = NODE_PATH=/usr/share/nodejs
web: setup
	@$(EMENV) emcmake cmake -S . -B $(BUILD)-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF >/dev/null
	@$(EMENV) cmake --build $(BUILD)-web -j $(JOBS)

serve: web
	python3 -m http.server -d $(BUILD)-web/site 8000

# The browser tests: skipped (status 77) without emcc or Chromium.
test-web:
	@if command -v emcc >/dev/null && command -v chromium >/dev/null; then \
	  $(MAKE) --no-print-directory web || exit 1; \
	  sh tests/web/run.sh $(BUILD)-web/site || [ $$? -eq 77 ]; \
	else echo "web tests skipped: emcc or chromium is missing"; fi

test: test-main test-asan build-windows test-web

bench: build
	@python3 bench/run.py $(BUILD)/quazelle

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-windows $(BUILD)-web
