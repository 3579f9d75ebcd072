# The outside libraries Skiff's own libraries link, found by their usual names. The source tree
# includes it, and the installed package's config includes the installed copy, so a game that
# links Skiff's imported targets gets the same dependency targets back.

# Inside find_package(Skiff) a missing CMake package makes Skiff not found, with its name, as
# find_dependency does; in the source tree it stops the configure.
macro(skiff_find_package)
  if(CMAKE_FIND_PACKAGE_NAME STREQUAL "Skiff")
    include(CMakeFindDependencyMacro)
    find_dependency(${ARGV})
  else()
    find_package(${ARGV} REQUIRED)
  endif()
endmacro()

skiff_find_package(PkgConfig)
skiff_find_package(Threads)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4-c++)       # Lua built as C++
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Single precision (never bullet-float64, whose ABI differs); the package's CMake config does
# not work, and of its libraries only the collision world is used.
pkg_check_modules(BULLET REQUIRED bullet)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)             # the client's audio device
# Text: outlines and bitmaps, shaping, UAX #14 breaks and graphemes, the system CJK fallback's path.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
skiff_find_package(CURL)
skiff_find_package(ZLIB)
skiff_find_package(OpenSSL 3)
skiff_find_package(nlohmann_json 3)
skiff_find_package(simdjson)
skiff_find_package(fmt)
skiff_find_package(Boost 1.74)
