# Front door for people: `make demo` and `make test` do all the set-up. Each
# target installs the Debian packages it needs that are missing
# (scripts/install-deps.sh names them by purpose): `make demo`, `build` and
# `install` only the compiler, CMake, Ninja and the libraries; `make test`
# also the test tools, the Windows compiler and Wine. A target names its
# purposes in DEPS_FOR, which its prerequisites inherit, so that the first
# `deps` of a run installs everything the run needs at once.
BUILD ?= build
SANITIZED_BUILD ?= build-sanitized
THREAD_SANITIZED_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

INSTALL_DEPS = bash scripts/install-deps.sh

.PHONY: all deps build build-sanitized build-tsan test fuzz-ci bench bench-pack bench-chart demo docs-pictures \
  windows test-windows install uninstall package package-windows test-package clean

all: build

DEPS_FOR = build
deps:
	$(INSTALL_DEPS) $(DEPS_FOR)

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-sanitized: deps
	cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUNMARROW_SANITIZE=ON
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)

# ThreadSanitizer over the same suites: the pool of workers and its
# committer, and the fast path's check on a thread of its own.
build-tsan: deps
	cmake -S . -B $(THREAD_SANITIZED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDUNMARROW_THREAD_SANITIZE=ON
	cmake --build $(THREAD_SANITIZED_BUILD) -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 and linked statically:
# $(WINDOWS_BUILD)/dunmarrow.exe. CMake reads the toolchain file only when it
# first configures the folder (and warns when it is named again); a folder
# first configured with the win32-threads compiler, which has no std::thread,
# is configured afresh.
WINDOWS_TOOLCHAIN = $(if $(shell grep -sl -- '-g++-posix' $(WINDOWS_BUILD)/CMakeFiles/*/CMakeCXXCompiler.cmake),,--fresh -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
windows: DEPS_FOR = build windows
windows: deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(WINDOWS_TOOLCHAIN) -DDUNMARROW_TESTS=OFF -DDUNMARROW_LIBDEFLATE=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Every test: the plain build, then its command-line suite again pinned to
# one processor (where the program runs no workers), then the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer on all processors and on one (without the crash report's
# tests: that runtime takes over fault signals and the process's exit
# itself), then the
# command-line suite against the Windows program under Wine, then the
# manual page and the packages.
test: DEPS_FOR = build package windows test
test: build build-sanitized build-tsan windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	bash scripts/on-processors.sh 1 $(BUILD)/tests/dunmarrow_cli_tests
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(THREAD_SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^CrashReport\.'
	bash scripts/on-processors.sh 1 $(THREAD_SANITIZED_BUILD)/tests/dunmarrow_cli_tests \
	  --gtest_filter='-CrashReport.*'
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory test-package

# The Linux-built command-line suite, run against dunmarrow.exe under Wine.
test-windows: DEPS_FOR = build windows test
test-windows: build windows
	bash scripts/test-windows.sh $(BUILD)/tests/dunmarrow_cli_tests $(WINDOWS_BUILD)/dunmarrow.exe

# What a user installs: the manual page (groff, and man at 80 columns), the
# install's layout and its removal, the Debian package (the licence, lintian
# at every level, the program unpacked from it run on the packaged example
# archive) and the Windows zip (its folder, the licence and notices, the
# statuses a cmd script sees under Wine).
test-package: DEPS_FOR = build package windows test
test-package: build windows
	bash scripts/test-package.sh $(BUILD) $(WINDOWS_BUILD)

# The program to PREFIX/bin, the manual page to PREFIX/share/man/man1, the
# README, the licence and the example archive to PREFIX/share/doc/dunmarrow
# (DESTDIR, when given, goes in front). `make uninstall` with the same PREFIX
# and DESTDIR removes them again.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
uninstall: build
	DESTDIR="$(DESTDIR)" bash scripts/uninstall.sh $(BUILD) $(PREFIX)

# $(BUILD)/dunmarrow_VERSION_amd64.deb, and for the Windows program
# $(WINDOWS_BUILD)/dunmarrow-VERSION-windows-x64.zip.
package: DEPS_FOR = build package
package: build
	cd $(BUILD) && cpack -G DEB
package-windows: windows
	cd $(WINDOWS_BUILD) && cpack

# The fuzz targets (clang, libFuzzer): replays every seed and past finding,
# then fuzzes for FUZZ_SECONDS in total (default 600), split over the targets.
FUZZ_SECONDS ?= 600
fuzz-ci: DEPS_FOR = build fuzz
fuzz-ci: deps
	JOBS=$(JOBS) bash fuzz/run_ci.sh $(FUZZ_SECONDS)

# The benchmark (bench/README.md): builds it, writes the archive once, then
# measures the program against the plain inflate loops.
bench: deps
	bash bench/run.sh

# Packing the benchmark archive's unpacked folder, against tar with pigz on
# all processors and tar with gzip on one (bench/README.md).
bench-pack: DEPS_FOR = build bench
bench-pack: deps
	bash bench/pack.sh

# bench/chart.png, the chart in bench/README.md: runs the benchmark
# (BENCH_ROUNDS rounds), keeps every run's median in bench/results.txt and
# draws them with gnuplot.
BENCH_ROUNDS ?= 9
bench-chart: DEPS_FOR = build chart
bench-chart: deps
	BENCH_RESULTS=bench/results.txt bash bench/run.sh $(BENCH_ROUNDS)
	bash bench/draw_chart.sh bench/results.txt bench/chart.png

# Builds the example archive, extracts it into a fresh folder demo/ and
# lists what came out.
demo: build
	rm -rf demo && mkdir demo
	$(BUILD)/examples/make_example_archive demo/example.dat
	mkdir demo/out
	cd demo/out && ../../$(BUILD)/dunmarrow ../example.dat
	ls -l demo/out

# The README's pictures of the example's four converted textures: small PNGs
# in docs/pictures, without time stamps, so that an unchanged texture gives
# the same file.
DOCS_TEXTURES = dxt1_gradient.dds dxt5_checker.dds argb8_linear.bmp argb8_swizzled.bmp
docs-pictures: DEPS_FOR = build pictures
docs-pictures: demo
	mkdir -p docs/pictures
	for texture in $(DOCS_TEXTURES); do \
	  convert demo/out/$$texture -strip -define png:exclude-chunks=date,time \
	    docs/pictures/$${texture%.*}.png || exit 1; \
	done
	ls -l docs/pictures

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(THREAD_SANITIZED_BUILD) $(WINDOWS_BUILD) demo fuzz-build bench-build bench-build-zlib bench-out
