# Mesarider: the two commands a user needs are `make run` and `make test`.
# Both install what is missing on a Debian machine (as root), configure and build.

BUILD      ?= build
ASAN_BUILD ?= build/asan
BENCH_BUILD?= build/bench
FUZZ_BUILD ?= build/fuzz
JOBS       ?= $(shell nproc)
# The game's arguments for `make run`: a log file and developer mode (Ctrl+F6
# shows the console); the game opens on its main menu. ARGS adds more.
RUN_ARGS   ?= -df -dev 1

# Debian packages the build, the tests and the game need.
PKGS := cmake ninja-build g++ make pkg-config libgtest-dev libsdl2-dev xvfb xauth
BENCH_PKGS := libbenchmark-dev
# The renderer's timing peer (bench/peer.sh); `make bench` runs it first and
# hands its pixels per second to the benchmarks (MR_PEER_MPIXELS), which
# report BM_GameFrame's figure as a ratio to it.
PEER_PKGS := crispy-doom freedoom xvfb
FUZZ_PKGS := clang

.PHONY: all deps build run test bench fuzz clean

all: build

# Install only what is missing; apt-get update runs once, and only when needed.
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PKGS))

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMR_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/game && ./mr $(RUN_ARGS) $(ARGS)

# The source tree's state before the tests; afterwards nothing may have been
# added to it (tests write only in folders of their own under /tmp). Outside
# a git work tree (a tarball) there is nothing to compare.
TREE_STATUS = git -C $(CURDIR) status --porcelain --untracked-files=all 2>/dev/null

# Every test runs in a process of its own (CTest label "each"), and every test
# program runs whole as one process in a shuffled order with a fixed seed
# (label "whole", cmake/Mr.cmake), the programs in parallel; the leak check's
# suppressions for system libraries are compiled in.
test: deps
	@mkdir -p $(ASAN_BUILD) && { $(TREE_STATUS) || true; } > $(ASAN_BUILD)/tree-before.txt
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	@added=$$({ $(TREE_STATUS) || true; } | grep -vxF -f $(ASAN_BUILD)/tree-before.txt); \
	if [ -n "$$added" ]; then \
	  echo "make test: the tests left these in the source tree:"; echo "$$added"; exit 1; \
	fi

bench: deps
	$(call install_missing,$(BENCH_PKGS))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMR_TESTS=OFF -DMR_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(call install_missing,$(PEER_PKGS))
	@peer=$$(sh bench/peer.sh); echo "$$peer"; \
	MR_PEER_MPIXELS=$$(echo "$$peer" | sed -n 's/.* = \([0-9.]*\) Mpixels_per_s$$/\1/p') \
	  $(BENCH_BUILD)/bench/mr_bench --benchmark_counters_tabular=true

fuzz: deps
	$(call install_missing,$(FUZZ_PKGS))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMR_TESTS=OFF -DMR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
