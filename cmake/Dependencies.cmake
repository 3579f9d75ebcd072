# Every outside library, found once; targets link the imported names below.
# All of them are Debian packages installed by scripts/install-deps.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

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
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(simdjson REQUIRED)
find_package(fmt REQUIRED)
find_package(Boost 1.74 REQUIRED)
if(SKIFF_TESTS)
  find_package(GTest REQUIRED)
endif()
if(SKIFF_BENCH AND NOT SKIFF_SANITIZE AND NOT SKIFF_TSAN)
  find_package(benchmark REQUIRED)
endif()

add_library(skiff::lua ALIAS PkgConfig::LUA)
add_library(skiff::zip ALIAS PkgConfig::LIBZIP)
add_library(skiff::pcre2 ALIAS PkgConfig::PCRE2)
add_library(skiff::sqlite ALIAS PkgConfig::SQLITE3)
add_library(skiff::stb ALIAS PkgConfig::STB)
add_library(skiff::httplib ALIAS PkgConfig::HTTPLIB)
add_library(skiff_bullet INTERFACE)
target_include_directories(skiff_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(skiff_bullet INTERFACE BulletCollision LinearMath)
add_library(skiff::bullet ALIAS skiff_bullet)
add_library(skiff::vorbisfile ALIAS PkgConfig::VORBISFILE)
add_library(skiff::mpg123 ALIAS PkgConfig::MPG123)
add_library(skiff::sdl2 ALIAS PkgConfig::SDL2)
add_library(skiff::freetype ALIAS PkgConfig::FREETYPE)
add_library(skiff::harfbuzz ALIAS PkgConfig::HARFBUZZ)
add_library(skiff::icu ALIAS PkgConfig::ICU_UC)
add_library(skiff::fontconfig ALIAS PkgConfig::FONTCONFIG)
