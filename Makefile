# Two commands do all set-up: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

# One set-up and build at a time: a second make started meanwhile (`make run` and `make test`
# at once) waits here instead of regenerating the build files under the first one.
LOCKED = mkdir -p $(BUILD_DIR) && flock $(BUILD_DIR)/.make-lock $(MAKE) --no-print-directory

.PHONY: all deps configure build build-runtime run test bench bench-host bench-peer clean \
        locked-build locked-build-runtime

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

# Everything: the program, the tests, the benchmarks, the sanitizer and fuzzer builds.
build:
	@$(LOCKED) locked-build

# Only the program and what it reads at run time (the CMake target tulmo_runtime).
build-runtime:
	@$(LOCKED) locked-build-runtime

locked-build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

locked-build-runtime: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tulmo_runtime

run: build-runtime
	./$(BUILD_DIR)/src/main/tulmo $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The native benchmarks in microseconds, then the room's tick on its WebAssembly module.
bench: build
	./$(BUILD_DIR)/bench/tulmo_bench --benchmark_time_unit=us $(ARGS)
	@echo
	@echo "Room tick on the WebAssembly module under node, one human and eleven bots, microseconds:"
	node bench/room_bench_wasm.js server/src/sim.wasm

# The room host's CPU per room-tick beside the module's tick, for 1, 8 and 32 rooms (a few minutes).
bench-host: build
	node bench/host_bench.js $(ARGS)

# Our frame time beside OpenArena's timedemo under llvmpipe at 960x540 (installs openarena if missing).
bench-peer: build
	bash bench/peer_compare.sh $(BUILD_DIR) $(ARGS)

clean:
	rm -rf $(BUILD_DIR)
