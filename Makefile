# Thin front end over the CMake presets. `make test` installs what is missing, builds every
# preset and runs every suite.

NATIVE_PRESETS := native native-asan
JOBS ?= $(shell nproc)

.PHONY: all deps test $(addprefix test-,$(NATIVE_PRESETS)) clean

all: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

deps:
	@tools/install_dependencies.sh

test: deps $(addprefix test-,$(NATIVE_PRESETS))

test-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

clean:
	rm -rf build out dist
