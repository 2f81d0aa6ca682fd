# Where the installs put each part. The module goes in once, to lib/<multiarch>/tarnvik under the
# prefix; each plug-in goes relative to a folder its host loads plug-ins from, and finds the
# module from its own folder: first where the user installs put it, then where the packages do.
# tools/make_deb.sh reads the packages' folders from install-folders.txt in the build tree.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TARNVIK_LIB_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(TARNVIK_LIB_DIR lib)
endif()
set(TARNVIK_MODULE_INSTALL_DIR ${TARNVIK_LIB_DIR}/tarnvik)
# The packages install under /usr, whatever prefix `make install` is given.
set(TARNVIK_SYSTEM_MODULE_DIR /usr/${TARNVIK_MODULE_INSTALL_DIR})
set_property(GLOBAL PROPERTY TARNVIK_INSTALL_FOLDERS "")

# pkg-config's folders in a cross build start with its sysroot (PKG_CONFIG_SYSROOT_DIR); on the
# system the package is for, they start at /.
function(tarnvik_folder_on_target folder out)
  if(TARNVIK_ARM64_SYSROOT)
    string(FIND "${folder}" "${TARNVIK_ARM64_SYSROOT}/" at)
    if(at EQUAL 0)
      string(LENGTH "${TARNVIK_ARM64_SYSROOT}" length)
      string(SUBSTRING "${folder}" ${length} -1 folder)
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The package PACKAGE installs the install component COMPONENT relative to FOLDER.
function(tarnvik_package_folder component package folder)
  tarnvik_folder_on_target(${folder} folder)
  set_property(GLOBAL APPEND PROPERTY TARNVIK_INSTALL_FOLDERS "${component} ${package} ${folder}")
endfunction()

# TARGET's binary sits in FOLDER when the package installs it: TARNVIK_SYSTEM_MODULE_PLACE, the
# package's module folder relative to FOLDER, is where it looks after the user install's place.
function(tarnvik_system_module_place target folder)
  tarnvik_folder_on_target(${folder} folder)
  file(RELATIVE_PATH place ${folder} ${TARNVIK_SYSTEM_MODULE_DIR})
  target_compile_definitions(${target} PRIVATE TARNVIK_SYSTEM_MODULE_PLACE="${place}/")
endfunction()

# install-folders.txt: one line per install component of this build, "component package folder".
function(tarnvik_write_install_folders)
  get_property(lines GLOBAL PROPERTY TARNVIK_INSTALL_FOLDERS)
  string(REPLACE ";" "\n" lines "${lines}")
  file(WRITE ${CMAKE_BINARY_DIR}/install-folders.txt "${lines}\n")
endfunction()
