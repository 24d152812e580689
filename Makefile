# rastertokavri: the two set-up commands are `make demo` and `make test`.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all deps build demo demo-badges test bench fuzz install uninstall package clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# A test card: white with a black bar and two colour bands, ripped with the built-in
# defaults, then listed and pictured by the inspector (out/card1-preview.png).
demo: build
	@mkdir -p out
	$(BUILD)/bin/kavri_mkraster -b 100:200 -B 0:638:600:700:d02020 -B 300:638:760:860:2060c0 out/demo.ras
	PPD=$(BUILD)/ppd/kt4.ppd $(BUILD)/bin/rastertokavri 1 demo "Demo card" 1 "" out/demo.ras > out/demo.prn 2> out/demo.log
	@echo "--- filter messages (out/demo.log)"
	@cat out/demo.log
	@echo "--- printer stream (out/demo.prn) and its pictures"
	$(BUILD)/bin/kavri-inspect --png out out/demo.prn
	@if [ -x $(BUILD)/bin/pdftokavri ]; then $(MAKE) --no-print-directory demo-badges; \
	else echo "--- no badge batch: the build has no pdftokavri (MuPDF missing)"; fi

# A batch of three member badges, a PDF made from pdf/demo/badges.ps, printed by
# pdftokavri into three cards, each with the stripe its own page's text gives.
demo-badges:
	@mkdir -p out
	gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=out/badges.pdf pdf/demo/badges.ps
	PPD=$(BUILD)/ppd/kt4.ppd $(BUILD)/bin/pdftokavri 2 demo "Badges" 1 "" out/badges.pdf > out/badges.prn 2> out/badges.log
	@echo "--- the cards' tracks as pdftokavri found them (out/badges.log)"
	@grep "^INFO: Card" out/badges.log
	@echo "--- the stripes read back from the printer stream (out/badges.prn)"
	$(BUILD)/bin/kavri-inspect out/badges.prn | grep -E "start of page|magnetic track|cards"
	@mkdir -p out/badges
	@$(BUILD)/bin/kavri-inspect --png out/badges out/badges.prn > /dev/null
	@echo "--- the cards as printed, without the track lines: out/badges/card1-preview.png ..."

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# CPU time of the filter over the floor of reading the raster, per ribbon case.
bench: build
	python3 bench/run --build $(BUILD)

# The fuzzing harnesses of fuzz/, built by clang with libFuzzer and the sanitizers in
# their own tree; fuzz/run runs them (fuzz/run 3600 fuzz_job: one for an hour).
FUZZ_BUILD ?= build-fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRI_SANITIZE=ON -DKAVRI_TESTS=OFF -DKAVRI_BENCHMARKS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# The filter into $(cups-config --serverbin)/filter, the RIP into $(PREFIX)/lib/<triplet>, the
# PPD into $(PREFIX)/share/ppd/kavri, where lpinfo -m lists it as lsb/local/kavri/kt4.ppd;
# ldconfig then tells the loader about the RIP.
LDCONFIG = if [ "$$(id -u)" -eq 0 ]; then PATH="$$PATH:/sbin:/usr/sbin" ldconfig; fi
install: build
	cmake --install $(BUILD)
	@$(LDCONFIG)

# Removes what the last make install of this build tree put in place, and the folders
# of our own it leaves empty (share/ppd/kavri, share/doc/printer-driver-kavri).
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	    xargs rm -fv < $(BUILD)/install_manifest.txt; \
	    xargs -r -n1 dirname < $(BUILD)/install_manifest.txt | grep 'kavri[^/]*$$' | sort -u | \
	        xargs -r rmdir --ignore-fail-on-non-empty; \
	    rm -f $(BUILD)/install_manifest.txt; \
	    $(LDCONFIG); \
	else echo "nothing installed from $(BUILD)"; fi

# The Debian package $(BUILD)/printer-driver-kavri_<version>_<arch>.deb, made by CPack from
# the install rules with the prefix /usr (whatever PREFIX is): apt install ./<file>.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan $(FUZZ_BUILD) out
