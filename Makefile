# Front door for people: `make demo` and `make test` do all the set-up.
BUILD ?= build
SANITIZED_BUILD ?= build-sanitized
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all deps build build-sanitized test fuzz-ci bench demo windows test-windows clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitized: deps
	cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUNMARROW_SANITIZE=ON
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 and linked statically:
# $(WINDOWS_BUILD)/dunmarrow.exe. CMake reads the toolchain file only when it
# first configures the folder (and warns when it is named again); a folder
# first configured with the win32-threads compiler, which has no std::thread,
# is configured afresh.
WINDOWS_TOOLCHAIN = $(if $(shell grep -sl -- '-g++-posix' $(WINDOWS_BUILD)/CMakeFiles/*/CMakeCXXCompiler.cmake),,--fresh -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
windows: deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(WINDOWS_TOOLCHAIN) -DDUNMARROW_TESTS=OFF -DDUNMARROW_LIBDEFLATE=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Every test: the plain build, then its command-line suite again pinned to
# one processor (where the program runs no workers), then the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# command-line suite against the Windows program under Wine.
test: build build-sanitized windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	bash scripts/on-processors.sh 1 $(BUILD)/tests/dunmarrow_cli_tests
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows

# The Linux-built command-line suite, run against dunmarrow.exe under Wine.
test-windows: build windows
	bash scripts/test-windows.sh $(BUILD)/tests/dunmarrow_cli_tests $(WINDOWS_BUILD)/dunmarrow.exe

# The fuzz targets (clang, libFuzzer): replays every seed and past finding,
# then fuzzes for FUZZ_SECONDS in total (default 600), split over the targets.
FUZZ_SECONDS ?= 600
fuzz-ci: deps
	JOBS=$(JOBS) bash fuzz/run_ci.sh $(FUZZ_SECONDS)

# The benchmark (bench/README.md): builds it, writes the archive once, then
# measures the program against the plain inflate loops.
bench: deps
	bash bench/run.sh

# Builds the example archive, extracts it into a fresh folder demo/ and
# lists what came out.
demo: build
	rm -rf demo && mkdir demo
	$(BUILD)/examples/make_example_archive demo/example.dat
	mkdir demo/out
	cd demo/out && ../../$(BUILD)/dunmarrow ../example.dat
	ls -l demo/out

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(WINDOWS_BUILD) demo fuzz-build bench-build bench-build-zlib bench-out
