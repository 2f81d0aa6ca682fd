# What `cmake --install` puts under a prefix: the command and its man page, the module in a
# library folder the command finds relative to itself, the host headers and a pkg-config file.
# Plug-ins install EXCLUDE_FROM_ALL, relative to their host's plug-in folder (tools/make_deb.sh
# maps each such component to its system folder).
install(TARGETS tarnvik_command RUNTIME DESTINATION bin COMPONENT command)
configure_file(${PROJECT_SOURCE_DIR}/docs/tarnvik.1.in ${CMAKE_BINARY_DIR}/tarnvik.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarnvik.1 DESTINATION share/man/man1 COMPONENT command)
install(FILES $<TARGET_FILE:filter_module> DESTINATION ${TARNVIK_MODULE_INSTALL_DIR} COMPONENT module
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnvik DESTINATION include COMPONENT dev)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnvik.pc.in ${CMAKE_BINARY_DIR}/tarnvik.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarnvik.pc DESTINATION lib/pkgconfig COMPONENT dev)
