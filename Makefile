# Set-up, build, run and test. Every target first checks the Debian packages
# it needs: as root it installs the missing ones; otherwise it prints the one
# apt-get line to run and stops.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Given to CMake on every run of every target that configures a tree.
CMAKE_FLAGS ?=

# Building and running the program on Linux.
# The frame inspector (tools/replay/) reads its traces with nlohmann's JSON;
# the rasterizer's kernels are written with Highway (headers only).
RUN_PACKAGES := cmake make g++ pkg-config libsdl2-dev libstb-dev libgtest-dev nlohmann-json3-dev \
  libhwy-dev
# The Linux tier of the tests (make check) also runs the program in a real
# window under Xvfb.
# The frame comparison (tests/frames) hashes pictures with OpenSSL's libcrypto;
# the README's checks (tests/docs) are Python.
CHECK_PACKAGES := $(RUN_PACKAGES) xvfb xdotool xauth x11-utils libx11-dev imagemagick libssl-dev \
  python3
TEST_PACKAGES := $(CHECK_PACKAGES)
# The performance page (bench/performance_page.py) plots with matplotlib.
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev valgrind libssl-dev python3-matplotlib
# Cross-building the Windows program (make windows) with mingw-w64.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64-posix libstb-dev
# Tests also cross-build it and run it under Wine on Xvfb, whose Direct3D 9
# draws through Mesa's software OpenGL.
# Debian's wine64 has only the loader; wine brings the `wine` command.
WINE_PACKAGES := wine wine64 xvfb xdotool xauth imagemagick libgl1-mesa-dri libglx-mesa0
TEST_PACKAGES += $(WINDOWS_PACKAGES) $(WINE_PACKAGES)
# The 32-bit Windows program (make windows32) with the i686 mingw-w64; the
# tests run it under Debian's 32-bit Wine in the same prefix, with the i386
# libGL and Mesa: i386 packages, installed (the architecture added first, see
# deps-wine32) only where this machine runs i386 programs. cmake/i386_probe.sh
# asks once per build tree; ANEMOMETER_I386=yes or no forces its answer.
WINDOWS32_PACKAGES := cmake make g++-mingw-w64-i686-posix libstb-dev
WINE32_PACKAGES := wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
TEST_PACKAGES += $(WINDOWS32_PACKAGES)
I386_PROBE := bash cmake/i386_probe.sh $(BUILD)/i386-probe.txt
WINDOWS32_BUILD ?= $(BUILD)-windows32
# The benchmark runs the same frames cross-built under Wine beside the stand-in.
BENCH_PACKAGES += $(WINDOWS_PACKAGES) $(WINE_PACKAGES)
WINDOWS_BUILD ?= $(BUILD)-windows
# The browser build (make web) with Debian's emscripten, whose compiler runs
# on the system's node and finds its modules in /usr/share/nodejs. Its tests
# and benchmark drive headless Chromium through the DevTools protocol, from
# Debian's python3 (python3-websocket).
WEB_PACKAGES := cmake make emscripten nlohmann-json3-dev libhwy-dev
WEB_CHECK_PACKAGES := $(WEB_PACKAGES) chromium python3-websocket
TEST_PACKAGES += $(WEB_CHECK_PACKAGES)
BENCH_PACKAGES += $(WEB_CHECK_PACKAGES)
WEB_BUILD ?= $(BUILD)-web
WEB_PORT ?= 8000
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs
# The sanitizer tree (ASan, UBSan, libFuzzer) is built by Clang; llvm brings
# llvm-symbolizer for readable reports. The window storms minimise, restore
# and maximise under a window manager: openbox, driven by wmctrl.
SANITIZE_PACKAGES := clang libclang-rt-14-dev llvm
TEST_PACKAGES += $(SANITIZE_PACKAGES) openbox wmctrl
SANITIZE_BUILD ?= $(BUILD)-asan
# Any sanitizer report ends its program with a non-zero exit code; leaks too.
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/sanitize/lsan.supp
# make fuzz: seconds for each fuzz target. make soak: frames.
FUZZ_SECONDS ?= 600
SOAK_FRAMES ?= 1000000

.PHONY: all build run check test bench fuzz soak deps-run deps-check deps-test deps-bench clean format

all: build

# Each build tree the Makefile configures gets a marker file first, but only
# a folder that is not there yet or is empty: make clean removes a folder
# only when the marker is in it, so a tree variable naming a folder of the
# user's (BUILD=~) never loses it.
TREE_MARKER := .anemometer-build-tree
define mark_tree
	@if [ ! -e "$(1)" ] || { [ -d "$(1)" ] && [ -z "$$(ls -A "$(1)")" ]; }; then \
	  mkdir -p "$(1)" && \
	  echo "A build tree made by make in $(CURDIR); make clean removes it." > "$(1)/$(TREE_MARKER)"; \
	fi
endef

# Every target, what it installs (as root; otherwise the apt-get line to run)
# and roughly how long it takes on the 2-core build machine, packages present.
.PHONY: help
help:
	@echo 'make [TARGET] [BUILD=build] [JOBS=n] [CMAKE_FLAGS=...]'
	@echo 'CMAKE_FLAGS reach CMake on every run of every target that configures a tree.'
	@echo
	@echo 'Times: rough, on a 2-core build machine with the packages present (at load 1 to 3 unless'
	@echo 'said). Under load they grow several times.'
	@echo
	@echo 'Target          What it does; what it installs; how long'
	@echo 'build (default) sets up and builds everything in $$(BUILD), runs nothing; the Linux build; 2-4 min'
	@echo 'run             builds the program only and opens its window; SDL2, stb, GoogleTest, CMake, g++; 35 s'
	@echo 'check           the Linux tier: unit and e2e tests on Xvfb; the above, Xvfb, xdotool, ImageMagick, libX11;'
	@echo '                at load 3-4: 2 min 48 s from a fresh clone, 52 s after a one-line change'
	@echo 'test            the whole suite (the CI gate), then again under ASan/UBSan with the fuzz runs; the above,'
	@echo '                mingw-w64, Wine, emscripten, Chromium, Clang, openbox, and 32-bit Wine (i386) only where'
	@echo '                this machine runs i386 programs; 15 min from a fresh clone on a quiet machine'
	@echo 'windows         the Windows programs in $$(BUILD)-windows; mingw-w64 (x86-64); 1-2 min'
	@echo 'windows32       the same for 32-bit Windows in $$(BUILD)-windows32; mingw-w64 (i686); 1-2 min'
	@echo 'run-windows     builds the Windows program and opens it under Wine on this display (prefix of its own in'
	@echo '                $$(BUILD)-windows); mingw-w64, Wine, Mesa; the window after 100 s from nothing built at'
	@echo '                load 3 (its Wine prefix 24 s of it), 10 min at load 11-13, 17 s once built'
	@echo 'run-windows32   the same for the 32-bit program, where this machine runs i386 programs (else it says why'
	@echo '                and fails); mingw-w64 (i686), Wine, 32-bit Wine and Mesa (i386); about as long'
	@echo 'web             the browser build in $$(BUILD)-web; emscripten; 1-2 min'
	@echo 'serve-web       builds the page and serves it on 127.0.0.1:$$(WEB_PORT); emscripten; until Ctrl+C'
	@echo 'bench           builds in Release and prints every figure, every frame against the reference digests and'
	@echo '                the frame against BENCH_BASELINE (built in $$(BUILD)-baseline), then writes'
	@echo '                docs/performance.md; the Linux build, Google Benchmark, valgrind, OpenSSL, matplotlib,'
	@echo '                mingw-w64, Wine, emscripten, Chromium; 9 min at load 1, 44 min at load 8-11 from trees not'
	@echo '                built yet'
	@echo 'fuzz            the three fuzz targets for FUZZ_SECONDS (600) each in the sanitizer tree; as test; 30 min'
	@echo '                after the build'
	@echo 'soak            SOAK_FRAMES (1,000,000) frames headless in Release; the Linux build; 5-10 min'
	@echo 'format          clang-format on every C++ file; clang-format; seconds'
	@echo 'install         the programs, desktop entry, icons and manual pages under $$(DESTDIR)$$(PREFIX) (/usr/local);'
	@echo '                the Linux build; 1-2 min'
	@echo 'deb             the Debian package of $$(BUILD), written into $$(BUILD); the Linux build, dpkg-dev, lintian; 1-2 min'
	@echo 'dist            every release artefact from fresh trees into $$(DIST) (dist/) with SHA256SUMS: the .deb, both'
	@echo '                Windows zips, the web bundle; the above, both mingw-w64, emscripten; four trees from nothing'
	@echo 'clean           removes the build trees make made (those holding .anemometer-build-tree); nothing; seconds'
	@echo 'deps-run, deps-check, deps-test, deps-bench, deps-windows, deps-windows32, deps-wine, deps-web'
	@echo '                install only the packages of the target they name; seconds, or the download'
	@echo 'help            this list'

# apt-get waits up to APT_LOCK_SECONDS for the package locks that another
# apt-get, dpkg or a fresh machine's automatic updates hold; when it still
# fails, the processes holding one of DPKG_LOCKS are named
# (cmake/apt_wait.sh).
APT_LOCK_SECONDS ?= 300
DPKG_LOCKS ?= /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
APT_GET := APT_LOCK_SECONDS=$(APT_LOCK_SECONDS) DPKG_LOCKS="$(DPKG_LOCKS)" bash cmake/apt_wait.sh
define ensure_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    $(APT_GET) update -q && $(APT_GET) install -y -q --no-install-recommends $$missing \
	      || { echo "error: apt-get could not install:$$missing" >&2; exit 1; }; \
	  else \
	    echo "Missing Debian packages. Run:" >&2; \
	    echo "  sudo apt-get install -y$$missing" >&2; \
	    exit 1; \
	  fi; \
	fi
endef

deps-run:
	$(call ensure_packages,$(RUN_PACKAGES))

deps-check:
	$(call ensure_packages,$(CHECK_PACKAGES))

deps-test:
	$(call ensure_packages,$(TEST_PACKAGES))
	@answer=$$($(I386_PROBE)); status=$$?; \
	case $$status in \
	  0) $(MAKE) --no-print-directory deps-wine32 ;; \
	  1) echo "32-bit Windows programs are not run here: $${answer#no: }" ;; \
	  *) exit 1 ;; \
	esac

# dpkg knows i386 packages only once the architecture is added (as root;
# ensure_packages then runs apt-get update before installing).
.PHONY: deps-wine32 deps-i386
deps-wine32: deps-i386
	$(call ensure_packages,$(WINE32_PACKAGES))

deps-i386:
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Adding the i386 architecture for 32-bit Wine"; \
	    dpkg --add-architecture i386; \
	  else \
	    echo "32-bit Wine needs the i386 architecture. Run:" >&2; \
	    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2; \
	    exit 1; \
	  fi; \
	fi

deps-bench:
	$(call ensure_packages,$(BENCH_PACKAGES))

.PHONY: windows deps-windows windows32 deps-windows32

deps-windows:
	$(call ensure_packages,$(WINDOWS_PACKAGES))

# anemometer.exe, anemometer-capture.exe and d3dx_probe.exe in $(WINDOWS_BUILD).
windows: deps-windows
	$(call mark_tree,$(WINDOWS_BUILD))
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

deps-windows32:
	$(call ensure_packages,$(WINDOWS32_PACKAGES))

# The same programs for 32-bit Windows (PE32, i386) in $(WINDOWS32_BUILD).
windows32: deps-windows32
	$(call mark_tree,$(WINDOWS32_BUILD))
	cmake -S . -B $(WINDOWS32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake $(CMAKE_FLAGS)
	cmake --build $(WINDOWS32_BUILD) -j $(JOBS)

.PHONY: run-windows run-windows32 deps-wine

deps-wine:
	$(call ensure_packages,$(WINE_PACKAGES))

# The Windows program under Wine on this display, in a Wine prefix of its
# own inside its build tree (tests/windows/open.sh). The 32-bit one only
# where this machine runs i386 programs; elsewhere it says why and fails.
run-windows: deps-wine
	$(MAKE) --no-print-directory windows
	bash tests/windows/open.sh $(abspath $(WINDOWS_BUILD))/wine-prefix $(WINDOWS_BUILD)/anemometer.exe

run-windows32:
	@answer=$$($(I386_PROBE)); status=$$?; \
	[ $$status -ne 1 ] || echo "run-windows32: $${answer#no: }; make run-windows runs the 64-bit program" >&2; \
	[ $$status -eq 0 ]
	$(MAKE) --no-print-directory deps-wine deps-wine32
	$(MAKE) --no-print-directory windows32
	bash tests/windows/open.sh $(abspath $(WINDOWS32_BUILD))/wine-prefix $(WINDOWS32_BUILD)/anemometer.exe

.PHONY: web serve-web deps-web

deps-web:
	$(call ensure_packages,$(WEB_PACKAGES))

# index.html, anemometer.js and anemometer.wasm in $(WEB_BUILD)/bundle.
web: deps-web
	$(call mark_tree,$(WEB_BUILD))
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page on this machine only, at http://127.0.0.1:$(WEB_PORT)/: the
# bundle's files and nothing else of the build tree; a port in use is one
# line (tools/serve_web.py).
serve-web: web
	@/usr/bin/python3 tools/serve_web.py $(WEB_BUILD)/bundle $(WEB_PORT)

# Every target that builds in a tree configures it first, so that CMAKE_FLAGS
# and packages installed since the last run count (quick when nothing
# changed); a tree it creates gets the marker make clean looks for.
define CONFIGURE
$(call mark_tree,$(BUILD))
cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
endef

# For a rule that needs only a tree configured once.
$(BUILD)/CMakeCache.txt: | deps-run
	$(CONFIGURE)

build: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: no tests, fuzzers, benchmarks or Windows sub-build.
run: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target anemometer
	./$(BUILD)/anemometer

# The Linux tier: the unit tests and the program and tools run for real (on
# Xvfb), in $(BUILD), building only what they run.
check: deps-check
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target check_programs
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L '^(unit|e2e)$$'

# The whole suite twice: as built by default, then in the sanitizer tree
# (cmake/sanitize.cmake: ASan and UBSan, with the fuzz targets' bounded runs;
# the Wine and browser tests are left out of it).
test: deps-test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(CONFIGURE_SANITIZE)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	env $(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

define CONFIGURE_SANITIZE
$(call mark_tree,$(SANITIZE_BUILD))
cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DANEMOMETER_SANITIZE=ON -DANEMOMETER_WINDOWS_TESTS=OFF \
  -DANEMOMETER_BROWSER_TESTS=OFF $(CMAKE_FLAGS)
endef

$(SANITIZE_BUILD)/CMakeCache.txt: | deps-test
	$(CONFIGURE_SANITIZE)

# Each fuzz target for FUZZ_SECONDS, seeded from tests/fuzz/corpus/<target>/;
# new inputs go to $(SANITIZE_BUILD)/fuzz/corpus/<target>/ and crashes to
# $(SANITIZE_BUILD)/fuzz/artifacts/. (To fold new inputs into the seeds:
# <target> -merge=1 tests/fuzz/corpus/<target> $(SANITIZE_BUILD)/fuzz/corpus/<target>.)
fuzz: deps-test
	$(CONFIGURE_SANITIZE)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz_messages fuzz_device fuzz_trace
	@for target in fuzz_messages fuzz_device fuzz_trace; do \
	  mkdir -p $(SANITIZE_BUILD)/fuzz/corpus/$$target $(SANITIZE_BUILD)/fuzz/artifacts; \
	  echo "== $$target for $(FUZZ_SECONDS) s"; \
	  env $(SANITIZE_ENV) SDL_VIDEODRIVER=dummy $(SANITIZE_BUILD)/tests/$$target \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 \
	    -artifact_prefix=$(SANITIZE_BUILD)/fuzz/artifacts/$$target- \
	    $(SANITIZE_BUILD)/fuzz/corpus/$$target tests/fuzz/corpus/$$target || exit 1; \
	done

# SOAK_FRAMES frames of the program's loop, headless, in the release tree
# (bench/soak.cpp): memory and the rotor watched throughout.
soak: deps-run
	$(call mark_tree,$(BUILD)-release)
	cmake -S . -B $(BUILD)-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD)-release -j $(JOBS) --target soak
	./$(BUILD)-release/bench/soak $(SOAK_FRAMES)

# The frame is set against this commit of the project's own history, built
# in Release in $(BUILD)-baseline (bench/bench_against.sh).
BENCH_BASELINE ?= 456f516

# The figures of the stand-in, Wine and the window, the frames against the
# reference digests, then the browser's, then the frame against
# BENCH_BASELINE's, taken in turns (bench-figures); what they print is kept
# in $(BUILD)-release/bench.log, every frame's time of the stand-in, Wine and
# the page in $(BUILD)-release/frame-times/, and bench/performance_page.py
# writes docs/performance.md and its plot from both.
BENCH_LOG = $(BUILD)-release/bench.log
BENCH_FRAME_TIMES = $(abspath $(BUILD)-release/frame-times)
.PHONY: bench-figures
bench: deps-bench web
	$(call mark_tree,$(BUILD)-release)
	$(call mark_tree,$(BUILD)-baseline)
	rm -rf $(BENCH_FRAME_TIMES)
	bash -o pipefail -c '$(MAKE) --no-print-directory bench-figures 2>&1 | tee $(BENCH_LOG)'
	/usr/bin/python3 bench/performance_page.py $(BENCH_LOG) $(BENCH_FRAME_TIMES) docs

bench-figures: export BENCH_FRAME_TIMES_DIR = $(BENCH_FRAME_TIMES)
bench-figures:
	cmake -S . -B $(BUILD)-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD)-release -j $(JOBS)
	cmake --build $(BUILD)-release --target run_bench
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) --target page_bench_frame -j $(JOBS)
	/usr/bin/python3 bench/bench_browser.py $(WEB_BUILD)/bundle $(BUILD)-release/bench/bench_frame \
	  $(WEB_BUILD)/page_bench_frame.js
	JOBS=$(JOBS) bash bench/bench_against.sh $(BUILD)-release/bench/bench_frame $(BENCH_BASELINE) $(BUILD)-baseline

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every build tree: $(BUILD) and those named after it (-asan, -windows,
# -release, ...), and any set apart by their own variables; each removed only
# when it holds the marker (mark_tree), never because a variable names it. A
# symbolic link is left as it is.
BUILD_TREES = $(sort $(BUILD) $(wildcard $(BUILD)-*) $(SANITIZE_BUILD) $(WINDOWS_BUILD) \
  $(WINDOWS32_BUILD) $(WEB_BUILD) $(BUILD)-release)
# make splits a name on its spaces (BUILD="my build" would name "my" and
# "build"): such a name, or an empty one, is refused before anything goes.
UNSPLIT_TREES = $(strip $(foreach v,BUILD SANITIZE_BUILD WINDOWS_BUILD WINDOWS32_BUILD WEB_BUILD,\
  $(if $(filter-out 1,$(words $($(v)))),$(v))))
UNSPLIT_MESSAGE = make clean: $(firstword $(UNSPLIT_TREES)) must be one name without spaces;\
  make cannot handle the one given, so nothing is removed (remove that tree yourself)
clean:
	@$(if $(UNSPLIT_TREES),echo '$(UNSPLIT_MESSAGE)' >&2; exit 2;) \
	for tree in $(foreach tree,$(BUILD_TREES),"$(tree)"); do \
	  if [ ! -L "$$tree" ] && [ -f "$$tree/$(TREE_MARKER)" ] && [ ! -L "$$tree/$(TREE_MARKER)" ]; then \
	    echo "Removing $$tree"; \
	    rm -rf -- "$$tree" || exit 1; \
	  elif [ -e "$$tree" ] || [ -L "$$tree" ]; then \
	    echo "Leaving $$tree: no $(TREE_MARKER) in it, so make did not make it" \
	      "(remove it yourself if it is an old build tree)" >&2; \
	  fi; \
	done

# Installing from source and the release's artefacts.
.PHONY: install deb dist deps-dist
PREFIX ?= /usr/local
DIST ?= dist
# CPack's DEB computes the dependencies with dpkg-shlibdeps (dpkg-dev);
# lintian checks the package.
DEB_PACKAGES := $(RUN_PACKAGES) dpkg-dev lintian
DIST_PACKAGES := $(DEB_PACKAGES) $(WINDOWS_PACKAGES) $(WINDOWS32_PACKAGES) $(WEB_PACKAGES)
# The package's tests (e2e) unpack it, read its manual pages and identify its
# files.
CHECK_PACKAGES += $(DEB_PACKAGES) man-db file
TEST_PACKAGES += $(DEB_PACKAGES) man-db file

# The programs, desktop entry, icons and manual pages under $(DESTDIR)$(PREFIX).
install: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target anemometer anemometer-capture anemometer-inspect anemometer_package_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of $(BUILD), written into $(BUILD).
deb: deps-dist-deb $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target anemometer anemometer-capture anemometer-inspect anemometer_package_files
	cpack -G DEB --config $(BUILD)/CPackConfig.cmake -B $(BUILD)

.PHONY: deps-dist-deb
deps-dist-deb:
	$(call ensure_packages,$(DEB_PACKAGES))

deps-dist:
	$(call ensure_packages,$(DIST_PACKAGES))

# Every artefact from fresh trees ($(BUILD)-dist-*) into $(DIST)/, with
# SHA256SUMS (packaging/dist.sh).
dist: deps-dist
	bash packaging/dist.sh $(DIST) $(BUILD) $(JOBS)
