# make run            set up, build and start the interactive shell
# make run ARGS=f.qz  set up, build and run a script
# make test           set up, build and run every test (also under sanitizers,
#                     and the Windows cross-build under Wine)
# make dist           the Windows zip: build-windows/quazelle-<version>-windows-x64.zip
# make web            build the web playground into build-web/site (needs emcc)
# make serve          build it and serve it on http://localhost:8000
# make bench          run the benchmarks against Python 3 and Lua 5.4
# make install        install quazelle, its man page and the examples
#                     (PREFIX=/usr/local, DESTDIR= for a staging root)
# make deb            build a Debian package in $(BUILD)/
# make format         rewrite the C++ sources in the .clang-format style
# make check-format   fail if a C++ source is not in that style
# make fuzz           build the fuzz targets with clang and run each for FUZZ_SECONDS

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS ?= 3600

.PHONY: setup train configure build run test test-main test-asan build-windows test-windows dist web serve test-web bench format check-format fuzz clean

setup:
	@sh tools/setup.sh

# The interpreter is built with profile-guided optimisation: an instrumented
# build in $(BUILD)-train counts what the training runs do (tools/pgo/train.sh),
# and $(BUILD) is compiled for those counts. The other builds are plain.
PROFILE = $(CURDIR)/$(BUILD)-train/profile
train: setup
	@cmake -S . -B $(BUILD)-train -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF \
	  -DQZ_PGO=generate -DQZ_PGO_DIR=$(PROFILE) >/dev/null
	@cmake --build $(BUILD)-train -j $(JOBS) -t quazelle
	@sh tools/pgo/train.sh $(BUILD)-train/quazelle $(PROFILE)

configure: train
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_PGO=use -DQZ_PGO_DIR=$(PROFILE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Running needs only the interpreter, not the tests and benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) -t quazelle
	@./$(BUILD)/quazelle $(ARGS)

test-main: build build-windows
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-asan: setup
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-asan -j $(JOBS) --output-on-failure

build-windows: setup
	@cmake -S . -B $(BUILD)-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	@cmake --build $(BUILD)-windows -j $(JOBS)

test-windows: build-windows
	ctest --test-dir $(BUILD)-windows --output-on-failure --verbose

dist: build-windows
	@cmake --build $(BUILD)-windows --target dist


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

test: check-format test-main test-asan test-windows test-web

bench: build
	@python3 bench/run.py $(BUILD)/quazelle

PREFIX ?= /usr/local

.PHONY: install deb
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

format: setup
	@sh tools/check_format.sh --fix

check-format: setup
	@sh tools/check_format.sh

fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) -t qz_fuzz_front qz_fuzz_json qz_fuzz_interp qz_fuzz_corpus
	@sh fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-train $(BUILD)-asan $(BUILD)-windows $(BUILD)-fuzz $(BUILD)-web
