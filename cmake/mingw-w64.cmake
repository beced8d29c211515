# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::mutex work). Dependencies built for Windows are
# looked up in VELLAMIR_WINDOWS_DEPS (scripts/windows-test.sh builds them);
# nothing from the build machine's own /usr may leak into the build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLAMIR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLAMIR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLAMIR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLAMIR_MINGW_TRIPLET}-windres)

set(VELLAMIR_WINDOWS_DEPS "" CACHE PATH "Prefix holding the Windows builds of oneTBB, GoogleTest and nlohmann/json")
set(CMAKE_FIND_ROOT_PATH /usr/${VELLAMIR_MINGW_TRIPLET} ${VELLAMIR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


# One self-contained .exe: no libstdc++, libgcc or winpthread DLL to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
