# What `cmake --install` puts under a prefix: the command and its man page, the module in a
# library folder the command finds relative to itself, the host headers and a pkg-config file.
# Plug-ins install EXCLUDE_FROM_ALL, relative to their host's plug-in folder (InstallFolders.cmake
# names each component's package and folder).
install(TARGETS tarnvik_command RUNTIME DESTINATION bin COMPONENT command)
configure_file(${PROJECT_SOURCE_DIR}/docs/tarnvik.1.in ${CMAKE_BINARY_DIR}/tarnvik.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarnvik.1 DESTINATION share/man/man1 COMPONENT command)
install(FILES $<TARGET_FILE:filter_module> DESTINATION ${TARNVIK_MODULE_INSTALL_DIR} COMPONENT module
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnvik DESTINATION include COMPONENT dev)
# The file names the module's multiarch folder, so it goes in the multiarch pkg-config folder.
# Its prefix is the one the install is given (cmake --install --prefix), as a clean absolute
# path: the file is made when it is installed.
install(CODE "
  get_filename_component(TARNVIK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(TARNVIK_MODULE_INSTALL_DIR \"${TARNVIK_MODULE_INSTALL_DIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/tarnvik.pc.in\" \"${CMAKE_BINARY_DIR}/tarnvik.pc\" @ONLY)
  " COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/tarnvik.pc DESTINATION ${TARNVIK_LIB_DIR}/pkgconfig COMPONENT dev)
tarnvik_package_folder(command tarnvik /usr)
tarnvik_package_folder(module tarnvik /usr)
tarnvik_package_folder(dev libtarnvik-dev /usr)
