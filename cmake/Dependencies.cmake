# Every outside library, found once; targets link the imported names below.
# All of them are Debian packages installed by scripts/install-deps.

include(SkiffDependencies)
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
# Bullet's headers are only in internal/ headers, so an installed Skiff needs its libraries alone.
target_include_directories(skiff_bullet SYSTEM INTERFACE $<BUILD_INTERFACE:${BULLET_INCLUDE_DIRS}>)
target_link_libraries(skiff_bullet INTERFACE BulletCollision LinearMath)
add_library(skiff::bullet ALIAS skiff_bullet)
add_library(skiff::vorbisfile ALIAS PkgConfig::VORBISFILE)
add_library(skiff::mpg123 ALIAS PkgConfig::MPG123)
add_library(skiff::sdl2 ALIAS PkgConfig::SDL2)
add_library(skiff::freetype ALIAS PkgConfig::FREETYPE)
add_library(skiff::harfbuzz ALIAS PkgConfig::HARFBUZZ)
add_library(skiff::icu ALIAS PkgConfig::ICU_UC)
add_library(skiff::fontconfig ALIAS PkgConfig::FONTCONFIG)
