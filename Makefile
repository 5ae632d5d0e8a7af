# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The two set-up commands of the README: `make run` and `make test`. Both install what is
# missing first, so a fresh Debian 12 machine needs nothing else.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

.PHONY: deps configure build run test test-asan bench fuzz package clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

# The Debian package, build/vantoria_<version>_amd64.deb: what `cmake --install` puts in place,
# under /usr, with the dependencies dpkg-shlibdeps finds for the binaries.
package: build
	cd $(BUILD) && cpack -G DEB

# The image library's and the batch's tests (codecs and the resampler's vector code) once more
# under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORIA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target imagelib_tests batch_tests
	ctest --test-dir $(ASAN_BUILD) -L 'imagelib|batch' --output-on-failure -j $(JOBS)

# The in-process benchmarks first (engine, settings and translation, image view, main window,
# resampler, the batch's plan and marking record, JPEG codec, the robust code), the formats of
# today against their libraries' tools, the start-up against an empty main window, then the
# whole-program comparisons with reference tools.
bench: build
	$(BUILD)/bench/engine_bench
	$(BUILD)/bench/settings_bench
	$(BUILD)/bench/view_bench
	$(BUILD)/bench/main_bench
	$(BUILD)/bench/batch_bench
	$(BUILD)/bench/plan_bench
	$(BUILD)/bench/vantoria_bench
	$(BUILD)/bench/robust_bench
	$(BUILD)/bench/webp_bench
	$(BUILD)/bench/avif_bench
	$(BUILD)/bench/jxl_bench
	$(BUILD)/bench/heic_bench
	$(BUILD)/bench/raw_bench
	$(BUILD)/bench/start_bench
	bash bench/run.sh $(BUILD)
	bash bench/batch.sh $(BUILD)

# Every libFuzzer target for FUZZ_SECONDS each, from the seeds in fuzz/corpus. Crashes land
# in $(FUZZ_BUILD)/crashes.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORIA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
