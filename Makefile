# Front door: each target first installs what is missing, then builds with CMake.
#   make        build dist/ and run the demo (screenshots in out/)
#   make test   build and run the whole test suite: the fuzzers' quick run (make test-fuzz), the
#               tests on the x64 build under wine64, then on both shipped 32-bit libraries under
#               the 32-bit Wine (make test-x64, make test-x86)
#   make fuzz   build the fuzzers of the pure parts and run each for FUZZ_SECONDS (default 60)
#   make dist   build dist/ only
#   make pictures        run the demo and make the pictures in docs/ from its screenshots
#   make bench  build and run the benchmark
#   make soak SEEDS=N    run N seeds of the seeded sequences of the user's operations on the x64 build
#   make release         pack dist/Vistrel-<version>.zip and check it
#   make reproducible    build the release in two fresh clones and compare them byte for byte
JOBS ?= 2
# The i686 build of the tests, the stand-in host and the benchmark; its own plug-in builds stay
# inside it, so the tests load the shipped dist/x86 libraries, not a rebuild.
X86_TESTS := build/x86-tests
CONFIGURE_X86 := cmake -S . -B build/x86 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
CONFIGURE_X64 := cmake -S . -B build/x64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release

FUZZ_SECONDS ?= 60

.PHONY: all setup dist demo pictures test test-x64 test-x86 test-fuzz x86-tests soak bench fuzz release reproducible clean

all: demo

setup:
	@tools/setup.sh

dist: setup
	$(CONFIGURE_X86)
	cmake --build build/x86 -j$(JOBS)
	$(CONFIGURE_X64)
	cmake --build build/x64 -j$(JOBS)

x86-tests: dist
	cmake -S . -B $(X86_TESTS) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32-posix.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVISTREL_TESTS=ON -DDIST_DIR=$(CURDIR)/$(X86_TESTS)/dist
	cmake --build $(X86_TESTS) -j$(JOBS)

demo: dist
	tools/demo.sh

pictures: demo
	tools/screenshots.sh

test: test-fuzz test-x64 test-x86

# Each fuzzer over its seeds and a fixed number of new inputs from a fixed seed.
test-fuzz: setup
	JOBS=$(JOBS) tools/fuzz check

fuzz: setup
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz run

# The tests share one virtual display and its foreground window, so they run one at a time.
test-x64: dist
	tools/with-wine ctest --test-dir build/x64 --output-on-failure --no-tests=error

# The same tests on each shipped 32-bit library. The hardened build is the tests' own: it runs
# with the shared-runtime library, not again with the standalone one, whose run takes the shorter
# soak and random sequences (VISTREL_SHORT_RUNS).
test-x86: x86-tests
	VISTREL_TEST_DLL=$(CURDIR)/dist/x86/Vistrel.dll \
	  tools/with-wine --win32 ctest --test-dir $(X86_TESTS) --output-on-failure --no-tests=error
	VISTREL_TEST_DLL=$(CURDIR)/dist/x86/standalone/Vistrel.dll VISTREL_SHORT_RUNS=1 \
	  tools/with-wine --win32 ctest --test-dir $(X86_TESTS) --output-on-failure --no-tests=error -E Hardened

# As many seeds as asked, in one process without the tests' time limit; a failure prints its seed
# and its steps, shrunk.
SEEDS ?= 100
soak: dist
	VISTREL_SEQUENCE_SEEDS=$(SEEDS) VISTREL_SHRINK_SECONDS=600 tools/with-wine tools/wine-run build/x64/tests/Duskwell.exe \
	  --gtest_filter='Runs/Sequences.StepsMatchTheModel/Seeds*'

bench: x86-tests
	tools/bench

# The release needs the three libraries alone, not the tests built beside the x64 one.
release: setup
	$(CONFIGURE_X86)
	cmake --build build/x86 -j$(JOBS) --target vistrel vistrel_standalone
	$(CONFIGURE_X64)
	cmake --build build/x64 -j$(JOBS) --target vistrel
	tools/release
	tools/check-dist --release

reproducible: setup
	JOBS=$(JOBS) tools/reproducible

clean:
	rm -rf build dist out
