# The Windows build's libraries. The system's own APIs stand in for the Linux
# libraries Debian does not ship for MinGW: the data-protection API for
# libsodium, the communications API and Winsock for libserialport and POSIX
# sockets.
target_link_libraries(xqj_system_base INTERFACE crypt32)
target_link_libraries(xqj_system_link INTERFACE ws2_32)

# Cross-built, the header-only libraries come from the host's Debian packages
# (a Windows machine finds them as packages of its own). Only their own
# folders are shown to the compiler: /usr/include as a whole would shadow
# MinGW's C library headers with glibc's.
if(CMAKE_CROSSCOMPILING)
  set(header_only ${CMAKE_BINARY_DIR}/header-only)
  file(MAKE_DIRECTORY ${header_only})
  foreach(folder IN ITEMS CLI nlohmann)
    if(NOT EXISTS /usr/include/${folder})
      message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${header_only}/${folder} SYMBOLIC)
  endforeach()
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${header_only})
endif()
