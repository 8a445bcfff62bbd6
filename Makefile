# Velkor Onefile: make demo | make test | make bench
#   make test  installs what is missing, builds both trees, installs out/ and runs every test.
#   make demo  the same set-up, then packs examples/hello and runs it under Wine.
#   make fuzz  builds the fuzz targets with clang and runs them for FUZZ_SECONDS each.

BUILD      := $(CURDIR)/.build
HOST_BUILD := $(BUILD)/host
WIN_BUILD  := $(BUILD)/windows
OUT        := $(CURDIR)/out
JOBS       ?= $(shell nproc)
FUZZ_BUILD := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := payload_reader_fuzzer exe_reader_fuzzer name_rules_fuzzer

export WINEPREFIX       := $(BUILD)/wine-prefix
export WINEDEBUG        := -all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES := mscoree,mshtml=

.PHONY: all deps launcher packer windows-packer install windows-tests wine test demo bench fuzz clean

all: install

deps:
	@bash scripts/install-deps.sh

launcher: deps
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DVELKOR_BUILD_TESTS=ON -DVELKOR_PACKER=$(OUT)/bin/velkor-onefile >/dev/null
	@cmake --build $(WIN_BUILD) --target velkor-stub-windows velkor-stub-console -j $(JOBS)

packer: deps
	@cmake -S . -B $(HOST_BUILD) >/dev/null
	@cmake --build $(HOST_BUILD) -j $(JOBS)

# The packer as a Windows program, velkor-onefile.exe, from the Windows build.
windows-packer: launcher
	@cmake --build $(WIN_BUILD) --target velkor-onefile -j $(JOBS)

install: launcher packer windows-packer
	@cmake --install $(HOST_BUILD) --prefix $(OUT) >/dev/null
	@cmake --install $(WIN_BUILD) --prefix $(OUT) --component launcher >/dev/null
	@cmake --install $(WIN_BUILD) --prefix $(OUT) --component packer >/dev/null

# The Windows tests pack their applications with the installed packer.
windows-tests: install
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# Wine's server and services start here with their streams on /dev/null, so that no
# background process of Wine holds a test runner's pipe open.
wine:
	@mkdir -p $(BUILD)
	@wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one already runs: fine
	@wine wineboot </dev/null >/dev/null 2>&1

test: windows-tests wine
	@ctest --test-dir $(HOST_BUILD) --output-on-failure -j $(JOBS)
	@ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS)

demo: install wine
	@bash examples/hello/run-demo.sh $(OUT) $(WIN_BUILD)

bench: windows-tests wine
	@bash bench/run.sh

# make fuzz FUZZ_SECONDS=600: the fuzz targets built with clang's libFuzzer, ASan and UBSan,
# all run for that long (scripts/fuzz.sh says where new inputs and findings go).
fuzz:
	@bash scripts/install-deps.sh --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVELKOR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target $(FUZZ_TARGETS) -j $(JOBS)
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(OUT)
