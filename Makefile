# Front door for people: `make demo` and `make test` do all the set-up: they
# install the Debian packages they need that are missing
# (scripts/install-deps.sh names them by purpose), `make demo` only the
# compiler, CMake, Ninja and the libraries, `make test` also GoogleTest, the
# test tools, the Windows compiler and Wine. `make deps` installs what the
# build needs (DEPS_FOR="build package" for more). Every other target only
# checks: when something is missing it names it and the command that
# installs it, and stops, without touching the system or the network. A
# target names its purposes in DEPS_FOR, which its prerequisites inherit,
# so that the first `deps` of a run checks or installs everything the run
# needs at once.
BUILD ?= build
SANITIZED_BUILD ?= build-sanitized
THREAD_SANITIZED_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
JOBS ?= $(shell nproc)

INSTALL_DEPS = bash scripts/install-deps.sh

.PHONY: all help deps build build-sanitized build-tsan test test-builds check-format format fuzz-ci bench bench-game bench-memory bench-pack bench-chart demo docs-pictures \
  windows test-windows install uninstall package package-windows test-package test-reproducible clean

all: build

# One line for each target.
help:
	@echo 'make demo              install what is missing, build, unpack the example archive into demo/out'
	@echo 'make test              install what is missing, build everything, run every test, end with a verdict'
	@echo 'make deps              install the Debian packages the build needs (DEPS_FOR="build package" ...)'
	@echo 'make build             build the programs in $(BUILD)/ (BUILD_TESTING=ON: the test suites too)'
	@echo 'make install           install under PREFIX=$(PREFIX) (and DESTDIR), recorded for uninstall'
	@echo 'make uninstall         remove what make install recorded under PREFIX (and DESTDIR)'
	@echo 'make package           the Debian package, $(BUILD)/dunmarrow_VERSION_amd64.deb'
	@echo 'make windows           the Windows programs, $(WINDOWS_BUILD)/dunmarrow.exe, dunmarrow-list.exe, dunmarrow-pack.exe'
	@echo 'make package-windows   the Windows zip, $(WINDOWS_BUILD)/dunmarrow-VERSION-windows-x64.zip'
	@echo 'make build-sanitized   the programs and suites under AddressSanitizer and UBSan, $(SANITIZED_BUILD)/'
	@echo 'make build-tsan        the programs and suites under ThreadSanitizer, $(THREAD_SANITIZED_BUILD)/'
	@echo 'make test-windows      the command-line suite against dunmarrow.exe under Wine'
	@echo 'make test-builds       the Release build and a clang build, warnings as errors, and their suites'
	@echo 'make check-format      check that every C++ file follows .clang-format'
	@echo 'make format            lay every C++ file out as .clang-format says'
	@echo 'make test-package      the manual pages, the install, the packages, and their reproducibility'
	@echo 'make test-reproducible two package builds in separate folders, compared byte for byte'
	@echo 'make fuzz-ci           the fuzz targets: every seed and finding, then FUZZ_SECONDS of fuzzing'
	@echo 'make bench             the benchmark (bench/README.md)'
	@echo 'make bench-game        the benchmark on the archive shaped like a game'"'"'s'
	@echo 'make bench-memory      the peak resident set on the memory cases (bench/README.md)'
	@echo 'make bench-pack        the packing benchmark against tar and pigz (bench/README.md, Packing)'
	@echo 'make bench-chart       the benchmark BENCH_ROUNDS times, drawn into bench/chart.png'
	@echo 'make docs-pictures     the README'"'"'s pictures of the example'"'"'s textures, docs/pictures/'
	@echo 'make clean             remove every build folder and demo/'

# --check: name what is missing and stop; empty: install it, when the run
# was asked for demo, test or deps (whatever else runs demo only checks).
DEPS_CHECK = $(if $(filter deps demo test,$(MAKECMDGOALS)),,--check)
DEPS_FOR = build
deps:
	$(INSTALL_DEPS) $(DEPS_CHECK) $(DEPS_FOR)

# The test suites are built when asked for: BUILD_TESTING=ON, which make
# test and the targets it runs give. A folder that CMake configured once
# keeps its setting (as CMake keeps every setting) unless BUILD_TESTING is
# given; a new one is configured without them, so that the programs build
# without GoogleTest.
BUILD_TESTING ?=
testing_for = $(if $(BUILD_TESTING),-DBUILD_TESTING=$(BUILD_TESTING),$(if $(wildcard $(1)/CMakeCache.txt),,-DBUILD_TESTING=OFF))

# Every build of make's treats a warning as an error (a plain cmake shows
# it and goes on), so that a new one is met here first.
WERROR = -DDUNMARROW_WERROR=ON

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(call testing_for,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

build-sanitized: DEPS_FOR = build test
build-sanitized: deps
	cmake -S . -B $(SANITIZED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUNMARROW_SANITIZE=ON \
	  $(WERROR) -DBUILD_TESTING=ON
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)

# ThreadSanitizer over the same suites: the pool of workers and the loop
# that takes their results, and the fast path's check.
build-tsan: DEPS_FOR = build test
build-tsan: deps
	cmake -S . -B $(THREAD_SANITIZED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDUNMARROW_THREAD_SANITIZE=ON $(WERROR) -DBUILD_TESTING=ON
	cmake --build $(THREAD_SANITIZED_BUILD) -j $(JOBS)

# The Windows programs, cross-compiled with mingw-w64 and linked statically:
# $(WINDOWS_BUILD)/dunmarrow.exe and dunmarrow-list.exe; with the tests, the
# probes the command-line suite runs beside them (the suite itself is the
# Linux build's). The folder carries the example archive of $(BUILD), which
# a cross build cannot write. CMake reads the toolchain file only when it
# first configures the folder (and warns when it is named again); a folder
# first configured with the win32-threads compiler, whose C++ runtime has
# no std::mutex or std::condition_variable, is configured afresh. libspng
# and libsquish, which Debian has no mingw-w64 package of, are built first
# from Debian's source packages (scripts/windows-libraries.sh): the first
# run in a folder fetches them with apt-get source from Debian's mirror,
# later ones find them built.
WINDOWS_TOOLCHAIN = $(if $(shell grep -sl -- '-g++-posix' $(WINDOWS_BUILD)/CMakeFiles/*/CMakeCXXCompiler.cmake),,--fresh -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
windows: DEPS_FOR = build windows
windows: deps
	bash scripts/windows-libraries.sh $(WINDOWS_BUILD)
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) \
	  $(WINDOWS_TOOLCHAIN) $(call testing_for,$(WINDOWS_BUILD)) -DDUNMARROW_LIBDEFLATE=OFF \
	  -DDUNMARROW_EXAMPLE_ARCHIVE=$(abspath $(BUILD))/examples/example.dat
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Every test: the plain build, then its command-line suite again pinned to
# one processor (where the program runs no workers), then the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer on all processors and on one (without the crash report's
# tests: that runtime takes over fault signals and the process's exit
# itself), then the command-line suite against the Windows program under
# Wine, then the manual pages and the packages. Each run of the suites
# keeps its results in $(TEST_RESULTS), from which the last line, the
# verdict, counts what passed and what was skipped and why
# (scripts/test-verdict.sh); a failure stops make before it.
TEST_RESULTS = $(abspath $(BUILD))/test-results
test: DEPS_FOR = build package windows test
test: BUILD_TESTING = ON
test: build build-sanitized build-tsan windows
	bash scripts/check-format.sh
	rm -rf $(TEST_RESULTS) && mkdir -p $(TEST_RESULTS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-junit $(TEST_RESULTS)/plain.xml
	bash scripts/on-processors.sh 1 $(BUILD)/tests/dunmarrow_cli_tests \
	  --gtest_output=xml:$(TEST_RESULTS)/plain-one.xml
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS) --output-junit $(TEST_RESULTS)/sanitized.xml
	cd $(THREAD_SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^CrashReport\.' \
	  --output-junit $(TEST_RESULTS)/tsan.xml
	bash scripts/on-processors.sh 1 $(THREAD_SANITIZED_BUILD)/tests/dunmarrow_cli_tests \
	  --gtest_filter='-CrashReport.*' --gtest_output=xml:$(TEST_RESULTS)/tsan-one.xml
	TEST_RESULTS=$(TEST_RESULTS) bash scripts/test-windows.sh $(BUILD)/tests/dunmarrow_cli_tests \
	  $(WINDOWS_BUILD)/dunmarrow.exe
	$(MAKE) --no-print-directory test-package
	@bash scripts/test-verdict.sh $(TEST_RESULTS) "the layout of the code, the manual pages, the install, the packages and their reproducibility"

check-format: DEPS_FOR = test
check-format: deps
	bash scripts/check-format.sh

format: DEPS_FOR = test
format: deps
	bash scripts/check-format.sh --fix

# The builds a user or a packager makes that make test does not: Release
# (-O3, where GCC has warnings of its own) and clang, each with warnings as
# errors, and their suites (only the plain ctest run, which is quick). CI
# runs it after make test.
test-builds: DEPS_FOR = build test clang
test-builds: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(WERROR) -DBUILD_TESTING=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cd $(RELEASE_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  $(WERROR) -DBUILD_TESTING=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The Linux-built command-line suite, run against dunmarrow.exe under Wine.
test-windows: DEPS_FOR = build windows test
test-windows: BUILD_TESTING = ON
test-windows: build windows
	bash scripts/test-windows.sh $(BUILD)/tests/dunmarrow_cli_tests $(WINDOWS_BUILD)/dunmarrow.exe

# What a user installs: the manual page (groff, and man at 80 columns), the
# install's layout and its removal, the Debian package (the licence, lintian
# at every level, the program unpacked from it run on the packaged example
# archive) and the Windows zip (its folder, the licence and notices, the
# example archive, the statuses a cmd script sees under Wine); then
# test-reproducible.
test-package: DEPS_FOR = build package windows test
test-package: BUILD_TESTING = ON
test-package: build windows
	bash scripts/test-package.sh $(BUILD) $(WINDOWS_BUILD)
	$(MAKE) --no-print-directory test-reproducible

# The packages of $(BUILD) and $(WINDOWS_BUILD), made again by make package
# and package-windows in two new folders (another path, time zone and
# umask, later, without the tests), must be the same bytes.
test-reproducible: DEPS_FOR = build package windows
test-reproducible: package package-windows
	bash scripts/test-reproducible.sh $(BUILD) $(WINDOWS_BUILD)

# The programs to PREFIX/bin, the manual pages to PREFIX/share/man/man1, the
# README, the licence and the example archive to PREFIX/share/doc/dunmarrow
# (DESTDIR, when given, goes in front), recorded in
# $(BUILD)/installed_files.txt. `make uninstall` with the same PREFIX and
# DESTDIR removes them again; it builds nothing.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" bash scripts/install.sh $(BUILD) $(PREFIX)
uninstall:
	DESTDIR="$(DESTDIR)" bash scripts/uninstall.sh $(BUILD) $(PREFIX)

# $(BUILD)/dunmarrow_VERSION_amd64.deb, and for the Windows programs
# $(WINDOWS_BUILD)/dunmarrow-VERSION-windows-x64.zip, dated by the last
# commit (cmake/packaging.cmake): the same sources give the same bytes.
# The umask of dpkg-buildpackage, so that the folders CMake creates are
# readable by all.
package: DEPS_FOR = build package
package: build
	cd $(BUILD) && umask 022 && cpack -G DEB
package-windows: DEPS_FOR = build windows
package-windows: build windows
	bash scripts/windows-zip.sh $(WINDOWS_BUILD)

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

# The same on the archive shaped like a game's: texture containers of 1 to
# 4 MiB and model data, every entry compressed.
bench-game: deps
	BENCH_SHAPE=game bash bench/run.sh

# The peak resident set on archives made to push it up (bench/memory.sh).
bench-memory: deps
	bash bench/memory.sh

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

# Builds the example archive, extracts it into a fresh folder demo/ (the
# folders its entries need first, as the README shows) and lists what came
# out.
demo: build
	rm -rf demo && mkdir demo
	$(BUILD)/examples/make_example_archive demo/example.dat
	mkdir demo/out
	cd demo/out && $(abspath $(BUILD))/dunmarrow-list --folders -0 ../example.dat | xargs -0r mkdir -p --
	cd demo/out && $(abspath $(BUILD))/dunmarrow ../example.dat
	ls -lR demo/out

# The README's pictures of the example's four converted textures: small PNGs
# in docs/pictures, without time stamps, so that an unchanged texture gives
# the same file.
DOCS_TEXTURES = dxt1_gradient.dds dxt5_checker.dds argb8_linear.bmp argb8_swizzled.bmp
docs-pictures: DEPS_FOR = build pictures
docs-pictures: demo
	mkdir -p docs/pictures
	for texture in $(DOCS_TEXTURES); do \
	  convert demo/out/tex/$$texture -strip -define png:exclude-chunks=date,time \
	    docs/pictures/$${texture%.*}.png || exit 1; \
	done
	ls -l docs/pictures

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD) $(THREAD_SANITIZED_BUILD) $(WINDOWS_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) \
	  build-reproducible.* demo fuzz-build \
	  bench-build bench-build-zlib bench-out
