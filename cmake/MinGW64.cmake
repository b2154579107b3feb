# 64-bit Windows programs from Debian's MinGW-w64 cross compiler (the posix
# thread model, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(XQJ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${XQJ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XQJ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${XQJ_MINGW}-windres)

# Libraries and headers come from the MinGW tree only: the host's /usr/include
# would shadow MinGW's C library headers.
set(CMAKE_FIND_ROOT_PATH /usr/${XQJ_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: the compiler's run-time libraries are linked in, so
# neither Wine nor a Windows desk needs their DLLs beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
