# Front door over the real builds: CMake (host), esbuild (page), tools/build-engines.sh (engines).

.PHONY: all deps engines page host build run test e2e-one-core bench bench-compare fuzz differential typecheck install uninstall clean

BUILD_TYPE ?= RelWithDebInfo

all: build

deps:
	@tools/install-deps.sh

# Each build step ends with a line "time: STEP N s", so a slow build shows where its time went.
engines: deps
	@start=$$(date +%s); tools/build-engines.sh && tools/build-emacs-tables.sh && \
	  echo "time: engines $$(( $$(date +%s) - start )) s"

# The licence list the page carries names the host's libraries: the probe program (the host over a
# small page, linked with the same libraries) is built first so that they can be read from it.
page: deps engines
	@start=$$(date +%s); cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null && \
	  cmake --build build/host --target glimmet_probe >/dev/null && \
	  node tools/build-page.mjs --host build/host/glimmet_probe && \
	  echo "time: page $$(( $$(date +%s) - start )) s"

host: deps page
	@start=$$(date +%s); cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null && \
	  cmake --build build/host && engines/hosted/place-packs.sh build/host && \
	  echo "time: host $$(( $$(date +%s) - start )) s"

build: host

# The whole tree, then workbench/ and the floors below it without the DOM's types.
typecheck: deps
	@npx tsc --noEmit -p . && npx tsc --noEmit -p tsconfig.workbench.json

run: build
	@./build/host/glimmet

# Installs the program below PREFIX (lib/glimmet with a link in bin, the launcher entry, icons and the
# project MIME type in share); DESTDIR stages it elsewhere, as packages do.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/host --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" cmake --build build/host --target uninstall

test: build
	@node tools/run-tests.mjs

# The end-to-end tests alone, the program, its driver and the tests held to core E2E_CORE, each
# file E2E_REPEAT times in a row: a slow machine's timing, to find a wait an earlier state of the
# page satisfies. E2E_FILES names some files instead of all. Not part of `make test`.
E2E_CORE ?= 0
E2E_REPEAT ?= 3
e2e-one-core: build
	@E2E_CORE=$(E2E_CORE) E2E_REPEAT=$(E2E_REPEAT) E2E_FILES="$(E2E_FILES)" node tools/run-tests.mjs e2e

bench: build
	@node tools/run-benches.mjs

# Each figure beside the one in BASELINE (the saved output of an earlier `make bench`) and the ratio.
bench-compare: build
	@node tools/run-benches.mjs --compare $(BASELINE)

# The request fuzzer for longer than make test gives it (FUZZ_SECONDS, 10 minutes by default).
FUZZ_SECONDS ?= 600
fuzz: build
	@./build/host/dispatcher-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=20 \
	  -print_final_stats=1 build/host/fuzz-corpus tests/fuzz/dispatcher
# Longer differential sweeps than the test suite's: every engine against its native library, the
# JavaScript stepper against JavaScriptCore, and conversion between every pair of flavors on their
# engines, whose pairs and silent differences are summed up at the end.
DIFFERENTIAL_COUNT ?= 20000
DIFFERENTIAL_SEED ?= $(shell date +%s)
differential: engines
	@echo "differential: seed $(DIFFERENTIAL_SEED), $(DIFFERENTIAL_COUNT) cases per engine"
	@rm -rf build/differential-figures
	@DIFFERENTIAL_COUNT=$(DIFFERENTIAL_COUNT) DIFFERENTIAL_SEED=$(DIFFERENTIAL_SEED) DIFFERENTIAL_FIGURES=build/differential-figures \
	  npx vitest run tools/differential engines/debug/stepper.test.ts; status=$$?; \
	  node tools/differential/conversion/report.mjs build/differential-figures && exit $$status

clean:
	rm -rf build
