# The README's commands. `make run` and `make test` install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PORT ?= 8080
PREFIX ?= /usr/local
# make fuzz: seconds per target, and which targets (all when empty)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

.PHONY: deps build debug test asan tsan fuzz lint run bench install package clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

test: build
	@JOBS=$(JOBS) bash scripts/run-tests build

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@bash scripts/run-tests build-asan --native-only

tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@bash scripts/run-tests build-tsan --native-only

# Every fuzz target side by side for FUZZ_SECONDS each (build-fuzz/, clang with libFuzzer).
fuzz: deps
	@JOBS=$(JOBS) bash scripts/run-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# clang-tidy 19 reads GCC 12's headers; the Windows layer is checked by the Windows build alone.
lint: build
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
	@set -o pipefail; git ls-files 'launcher/src/*.cpp' ':!launcher/src/platform/windows/*' | \
	  xargs -P $(JOBS) -n 4 clang-tidy-19 -p build --quiet 2>&1 | \
	  { grep -v -e '^[0-9]* warnings generated\.$$' -e '^\[[0-9]*/[0-9]*\] Processing file ' || true; }

run: build
	@bash scripts/run-launcher $(PORT)

bench: build
	@for b in build/bin/bench-*; do [ -x "$$b" ] && "$$b"; done; true

# The launcher, its desktop entry, icons and AppStream metadata under $(DESTDIR)$(PREFIX).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The Debian package build/tovrel_<version>_<arch>.deb, made by CPack from the release build.
package: build
	@cmake --build --preset release -j $(JOBS) --target package

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz
