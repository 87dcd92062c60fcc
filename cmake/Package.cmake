# `cpack` in a build folder makes lumeno_<version>_<arch>.deb from what `cmake --install` puts under
# /usr, with the runtime dependencies worked out by dpkg-shlibdeps from the programs themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumeno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumeno developers")
set(CPACK_PACKAGE_CONTACT "Lumeno developers <lumeno@lumeno.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "visual novel engine with author tools")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumeno plays visual novels made of Shift-JIS scripts, layered pictures and\n\
Vorbis sounds, packed in archives or lying loose in a game folder. The\n\
package holds the engine (lumeno), the updater, and the tools authors make\n\
games with: lumeno-build, lumeno-lint, lumeno-pack, lumeno-psd and lumeno-wav.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# not "games": Debian keeps that section for programs in /usr/games, and the engine and its tools are
# ordinary commands in /usr/bin
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# gzip: a little larger than xz, but made in a fraction of the time
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Libraries the engine opens only when it needs them (Vorbis decoding; movies and songs) do not show
# in the programs, so dpkg-shlibdeps cannot find them: their packages are looked up from the
# libraries the build was made against. Vorbis is needed by every game; movies and songs are not.
set(_lumeno_depends "")
set(_lumeno_recommends "")
foreach(_entry vorbisfile:depends avutil:recommends avcodec:recommends avformat:recommends swscale:recommends
               swresample:recommends fluidsynth:recommends)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _kind)
  find_library(LUMENO_LOADED_${_name} NAMES ${_name})
  if(LUMENO_LOADED_${_name})
    get_filename_component(_real "${LUMENO_LOADED_${_name}}" REALPATH)
    execute_process(COMMAND dpkg-query -S "${_real}" OUTPUT_VARIABLE _owner ERROR_QUIET)
    string(REGEX MATCH "^[^:, ]+" _package "${_owner}")
    if(_package)
      list(APPEND _lumeno_${_kind} ${_package})
    endif()
  endif()
endforeach()
list(JOIN _lumeno_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN _lumeno_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
# The change log and the gzipped manual pages Debian wants are made in the staging folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStage.cmake)
set(CPACK_LUMENO_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
include(CPack)
