# Thin front end over the CMake presets. `make demo` is the main job; `make test` installs what
# is missing, builds every preset and runs every suite. Each target installs only the parts of
# tools/install_dependencies.sh that its builds need.
DEPS = @tools/install_dependencies.sh

PRESETS := native native-asan native-tsan native-fuzz windows-x86 windows-x64 wasm aarch64
JOBS ?= $(shell nproc)

VERSION := $(shell grep -o 'Tarnvik VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)

.PHONY: deps demo web native-command test $(addprefix test-,$(PRESETS)) bench bench-wasm bench-arm64 bench-host bench-gimp \
  bench-python dist install uninstall deb deb-arm64 gimp-install gimp-uninstall frei0r-install frei0r-uninstall \
  krita-install krita-uninstall inkscape-install inkscape-uninstall obs-install obs-uninstall \
  imagemagick-install imagemagick-uninstall clean

deps:
	$(DEPS) all

# The main job: draw the test chart, recolour it through the module, print the two PNG paths.
demo:
	$(DEPS) native
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module tarnvik_command
	build/native/tarnvik --demo out/demo

# The WebAssembly module, the npm package in js/ (in place) and the page in build/wasm/web/.
web:
	$(DEPS) wasm
	cmake --preset wasm
	cmake --build --preset wasm -j $(JOBS)
	@echo "The page: (cd build/wasm/web && /usr/bin/python3 -m http.server 8000), then open http://localhost:8000/"
	@echo "The npm package: js/ (import('./js/tarnvik.js'), or npm pack in js/)"

test: deps $(addprefix test-,$(PRESETS))

# The JavaScript tests compare with the native command's output, so it is built first.
test-wasm: native-command
native-command:
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module tarnvik_command

$(addprefix test-,$(PRESETS)): test-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

# Throughput figures and their ratios to memcpy, the scalar path and OpenCV (when installed);
# the frei0r plug-in on a 4K frame against memcpy, and in ffmpeg against ffmpeg without it;
# then Tarnvik.dll under Wine against memcpy in the same process, and the 64- and 32-bit DLLs
# against the native module at 4096 x 4096.
# The speed benches' shared 4096 x 4096 images (a photo, noise, every colour), made on first use.
BENCH_IMAGES = $(CURDIR)/build/bench-images
BENCH_IMAGE_ARGUMENTS = $(foreach image,photo noise all-colours,--image=$(image):$(BENCH_IMAGES)/$(image).rgb)

bench:
	$(DEPS) native windows bench
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target bench_process bench_frei0r frei0r_plugin
	bench/bench_images.sh $(BENCH_IMAGES)
	build/native/bench/bench_process $(BENCH_IMAGE_ARGUMENTS) --benchmark_min_time=0.2 --benchmark_repetitions=5 \
	  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
	build/native/bench/bench_frei0r --benchmark_min_time=0.5
	bench/frei0r_vs_ffmpeg.sh $(CURDIR)/build/native/frei0r-1/lib
	cmake --preset windows-x86
	cmake --build --preset windows-x86 -j $(JOBS) --target filter_module windows_test_programs
	tests/windows/run_in_wine.sh $(CURDIR)/build/windows-x86/wineprefix \
	  build/windows-x86/windows-test-programs/windows_timing_host.exe build/windows-x86/Tarnvik.dll
	cmake --preset windows-x64
	cmake --build --preset windows-x64 -j $(JOBS) --target filter_module windows_test_programs
	tests/windows/run_in_wine.sh $(CURDIR)/build/windows-x64/wineprefix
	bench/dll_vs_native.sh build/native/bench/bench_process tests/windows/run_in_wine.sh 5 \
	  "Tarnvik.dll x64 under wine64" $(CURDIR)/build/windows-x64/wineprefix \
	  build/windows-x64/windows-test-programs/windows_timing_host.exe build/windows-x64/Tarnvik.dll \
	  "Tarnvik.dll x86 under wine" $(CURDIR)/build/windows-x86/wineprefix \
	  build/windows-x86/windows-test-programs/windows_timing_host.exe build/windows-x86/Tarnvik.dll

# WebAssembly: the package in Node on 4096 x 4096 RGBA (a photo, noise, every colour) against the
# native module's Process and a plain JavaScript table lookup, taking turns; then the page in headless Chromium on a 24-megapixel photo
# against Node on the same pixels.
bench-wasm:
	$(DEPS) native wasm bench
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target bench_process
	cmake --preset wasm
	cmake --build --preset wasm -j $(JOBS)
	cd tests/js && npm ci --no-audit --no-fund
	bench/bench_images.sh $(BENCH_IMAGES)
	node bench/wasm_vs_native.mjs build/native/bench/bench_process $(BENCH_IMAGES)
	node bench/page_vs_node.mjs

# The pixel paths of the aarch64 build under qemu: NEON against the scalar path. Emulation
# figures, for the ratio only: qemu's times are not those of ARM hardware.
bench-arm64:
	$(DEPS) arm64
	cmake --preset aarch64
	cmake --build --preset aarch64 -j $(JOBS) --target bench_process
	qemu-aarch64-static -L build/aarch64/sysroot build/aarch64/bench/bench_process --benchmark_min_time=0.2 \
	  --benchmark_filter='Process/1024|Path/(Scalar|Table|Neon)/1024|memcpy/1024'

# The tarnvik command against `vips copy` on a 24-megapixel image: time, peak memory, ratios
# (HUGE=1 adds a 20000 x 20000 PNG to JPEG); then batches against `xargs -P<cores> vips copy`,
# tarnvik.exe's batches under Wine, and the 64-bit tarnvik.exe against the 32-bit one.
bench-host:
	$(DEPS) native windows
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module tarnvik_command
	bench/host_vs_vips.sh $(CURDIR)/build/native/tarnvik
	cmake --preset windows-x86
	cmake --build --preset windows-x86 -j $(JOBS) --target filter_module windows_command
	tests/windows/run_in_wine.sh $(CURDIR)/build/windows-x86/wineprefix
	bench/batch_vs_xargs.sh $(CURDIR)/build/native/tarnvik "" 3 $(CURDIR)/build/windows-x86/tarnvik.exe \
	  $(CURDIR)/tests/windows/run_in_wine.sh $(CURDIR)/build/windows-x86/wineprefix
	cmake --preset windows-x64
	cmake --build --preset windows-x64 -j $(JOBS) --target filter_module windows_command
	bench/windows_x64_vs_x86.sh tests/windows/run_in_wine.sh build/windows-x64/tarnvik.exe build/windows-x64/wineprefix \
	  build/windows-x86/tarnvik.exe build/windows-x86/wineprefix

# The Python package: recolour() on 4096 x 4096 RGB (a photo, noise) against Process in C on the
# same pixels (one thread, taking turns) and
# OpenCV's HSV round trip; 200 JPEGs to PNG through tarnvik.dask on a LocalCluster against the
# command's own batch.
bench-python:
	$(DEPS) native bench
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target bench_process python_extension tarnvik_command
	bench/bench_images.sh $(BENCH_IMAGES)
	PYTHONPATH=$(CURDIR)/build/native/python /usr/bin/python3 bench/python_recolour.py build/native/bench/bench_process \
	  $(BENCH_IMAGES)
	mkdir -p build/native/bench-python
	PYTHONPATH=$(CURDIR)/build/native/python TARNVIK_COMMAND=$(CURDIR)/build/native/tarnvik \
	  /usr/bin/python3 bench/python_dask_vs_batch.py build/native/bench-python

# One zip with x86/ and x64/: each build's DLL, tarnvik.exe and the headers.
dist:
	$(DEPS) windows
	for preset in windows-x86 windows-x64; do \
	  cmake --preset $$preset && cmake --build --preset $$preset -j $(JOBS) --target filter_module windows_command || exit 1; \
	done
	tools/make_dist.sh build/windows-x86 build/windows-x64 $(VERSION)

# The command, its man page, the module, the host headers and a pkg-config file under PREFIX,
# and the Python package (with the module beside it) in PREFIX's site-packages folder for
# /usr/bin/python3; the command finds the module relative to itself. `make uninstall` (same PREFIX) removes what
# the install put down, folders it made included, as PREFIX/share/tarnvik/installed-files.txt
# lists them. DESTDIR=... stages the files for a package instead, and writes no such list.
PREFIX ?= /usr/local
INSTALL_RECORD = $(PREFIX)/share/tarnvik/installed-files.txt
install:
	$(DEPS) native
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module tarnvik_command python_extension
ifdef DESTDIR
	cmake --install build/native --prefix $(PREFIX)
	cmake --install build/native --component python3 --prefix $(PREFIX)/$$(cat build/native/python-site.txt)
	cmake --install build/native --component python3-module --prefix $(PREFIX)/$$(cat build/native/python-site.txt)
else
	site=$(PREFIX)/$$(cat build/native/python-site.txt) && tools/tracked_install.sh install $(INSTALL_RECORD) build/native \
	  command=$(PREFIX) module=$(PREFIX) dev=$(PREFIX) python3=$$site python3-module=$$site
endif

uninstall:
	tools/tracked_install.sh uninstall $(INSTALL_RECORD)

# dist/ARCH/ (dist/amd64/, dist/arm64/): the Debian packages tarnvik (the command, the module,
# the libvips operation), libtarnvik-dev, gimp-plugin-tarnvik, frei0r-plugin-tarnvik,
# obs-plugin-tarnvik, python3-tarnvik, krita-plugin-tarnvik, inkscape-tarnvik,
# imagemagick-tarnvik and darktable-tarnvik, checked by
# lintian. The maintainer is DEBFULLNAME <DEBEMAIL>, else git's user. ARCH=arm64 (or `make
# deb-arm64`) packages the aarch64 build instead (it has no GIMP plug-in and no Python package).
ARCH ?= $(shell dpkg --print-architecture)
DEB_PRESET_amd64 := native
DEB_PRESET_arm64 := aarch64
DEB_PARTS_amd64 := native
DEB_PARTS_arm64 := native arm64
deb:
	@test -n "$(DEB_PRESET_$(ARCH))" || { echo "make deb: no build for ARCH=$(ARCH) (amd64 or arm64)" >&2; exit 2; }
	$(DEPS) $(DEB_PARTS_$(ARCH))
	cmake --preset $(DEB_PRESET_$(ARCH))
	cmake --build --preset $(DEB_PRESET_$(ARCH)) -j $(JOBS)
	tools/make_deb.sh build/$(DEB_PRESET_$(ARCH)) $(VERSION) dist/$(ARCH)
	lintian --fail-on error,warning dist/$(ARCH)/*_$(VERSION)_$(ARCH).deb

deb-arm64:
	$(MAKE) deb ARCH=arm64

# The GIMP 2.10 plug-in and the GEGL operation, each with Tarnvik.so, into the user's folders
# where GIMP 2.10 and GEGL look (tools/gimp_install.sh says which), installing through apt-get
# only what they need; nothing when gimp-plugin-tarnvik is installed, unless FORCE=1.
# `make gimp-uninstall` removes them. `make bench-gimp` times them against GIMP's and GEGL's
# own filters.
gimp-install:
	$(DEPS) gimp
	cmake -S . -B build/gimp-install -DCMAKE_BUILD_TYPE=Release -DTARNVIK_PLUGINS_ONLY=ON >/dev/null
	cmake --build build/gimp-install -j $(JOBS)
	tools/gimp_install.sh build/gimp-install

gimp-uninstall:
	tools/gimp_install.sh --uninstall

bench-gimp:
	$(DEPS) native
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module gimp_plugin gegl_operation
	bench/gimp_vs_builtin.sh $(CURDIR)/build/native
	bench/gegl_vs_builtin.sh $(CURDIR)/build/native

# The frei0r plug-in into the user's frei0r folder, where ffmpeg, GStreamer and MLT look
# (FREI0R_DIR=... for another, such as a folder FREI0R_PATH names), and Tarnvik.so into the
# folder `tarnvik` beside it, where hosts do not take it for a plug-in; nothing when
# frei0r-plugin-tarnvik is installed, unless FORCE=1. `make frei0r-uninstall` removes them.
# Kdenlive's effect description goes into KDENLIVE_DIR/effects, and its effect categories with
# Tarnvik Blue in "Color and Image correction" into KDENLIVE_DIR unless the user has some already.
FREI0R_DIR ?= $(HOME)/.frei0r-1/lib
FREI0R_RECORD = $(FREI0R_DIR)/../tarnvik/installed-files.txt
KDENLIVE_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/kdenlive
frei0r-install:
	$(DEPS) native
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module frei0r_plugin kdenlive_user_categories
	tools/tracked_install.sh install $(FREI0R_RECORD) build/native frei0r=$(FREI0R_DIR) frei0r-module=$(FREI0R_DIR) \
	  kdenlive=$(KDENLIVE_DIR) $(if $(wildcard $(KDENLIVE_DIR)/kdenliveeffectscategory.rc),,kdenlive-user-categories=$(KDENLIVE_DIR))
	@echo "Try: ffmpeg -i in.mp4 -vf format=rgba,frei0r=tarnvik_blue -pix_fmt yuv420p out.mp4"

frei0r-uninstall:
	tools/tracked_install.sh uninstall $(FREI0R_RECORD)

# The OBS Studio plug-in, with Tarnvik.so beside it, into the user's plug-in folder, where OBS
# looks (bin/64bit and data under OBS_PLUGIN_DIR); nothing when obs-plugin-tarnvik is installed,
# unless FORCE=1. `make obs-uninstall` removes it.
OBS_PLUGIN_DIR ?= $(or $(XDG_CONFIG_HOME),$(HOME)/.config)/obs-studio/plugins/tarnvik-blue
obs-install:
	$(DEPS) native video
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module obs_plugin
	tools/tracked_install.sh install $(OBS_PLUGIN_DIR)/installed-files.txt build/native \
	  obs=$(OBS_PLUGIN_DIR)/bin/64bit obs-module=$(OBS_PLUGIN_DIR)/bin/64bit obs-data=$(OBS_PLUGIN_DIR)/data
	@echo "Restart OBS Studio: Filters > Effect Filters > + > Tarnvik Blue"

obs-uninstall:
	tools/tracked_install.sh uninstall $(OBS_PLUGIN_DIR)/installed-files.txt

# The Krita plug-in (into $$XDG_DATA_HOME/krita/pykrita, default ~/.local/share) and the Inkscape
# extension (into the extensions folder of Inkscape's profile, default ~/.config/inkscape), each
# with the tarnvik Python package and Tarnvik.so beside it (tools/editor_install.sh); nothing
# when the package krita-plugin-tarnvik or inkscape-tarnvik is installed, unless FORCE=1. The
# -uninstall twins remove what they put down.
krita-install inkscape-install: %-install:
	$(DEPS) native editors
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module python_extension
	tools/editor_install.sh $* build/native

krita-uninstall inkscape-uninstall: %-uninstall:
	tools/editor_install.sh $* --uninstall

# The ImageMagick filter module, with Tarnvik.so beside it, into IMAGEMAGICK_DIR; ImageMagick
# looks there when MAGICK_CODER_FILTER_PATH names it, which replaces its own filter folder, so
# the line printed names both. Nothing when imagemagick-tarnvik is installed, unless FORCE=1.
# `make imagemagick-uninstall` removes them.
IMAGEMAGICK_DIR ?= $(HOME)/.local/lib/ImageMagick-6/filters
IMAGEMAGICK_RECORD = $(IMAGEMAGICK_DIR)/tarnvik-installed-files.txt
imagemagick-install:
	$(DEPS) native
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target filter_module imagemagick_filter
	tools/tracked_install.sh install $(IMAGEMAGICK_RECORD) build/native imagemagick=$(IMAGEMAGICK_DIR) \
	  imagemagick-module=$(IMAGEMAGICK_DIR)
	@echo "Then: export MAGICK_CODER_FILTER_PATH=$(abspath $(IMAGEMAGICK_DIR)):$$(awk '$$1 == "imagemagick" { print $$3 }' build/native/install-folders.txt)"
	@echo "Try: convert in.png -process tarnvik out.png"

imagemagick-uninstall:
	tools/tracked_install.sh uninstall $(IMAGEMAGICK_RECORD)

clean:
	rm -rf build out dist
