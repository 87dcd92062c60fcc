# Run by cpack on the staged files before the .deb is made: Debian wants manual pages and its change
# log compressed with gzip -9n (no name, no time stamp, so the package is the same from run to run).
file(GLOB_RECURSE _stage_docs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/lumeno")
list(FILTER _stage_docs INCLUDE REGEX "/share/doc/lumeno$")
if(NOT _stage_docs)
  message(FATAL_ERROR "no share/doc/lumeno in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET _stage_docs 0 _doc)

# The Debian change log of this native package: one entry per version, pointing at CHANGELOG.md.
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${_doc}/changelog"
  "lumeno (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Version ${CPACK_PACKAGE_VERSION}; what it added is in /usr/share/doc/lumeno/CHANGELOG.md.\n\n"
  " -- ${CPACK_LUMENO_MAINTAINER}  ${_date}\n")

file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*")
foreach(f ${_pages} "${_doc}/changelog")
  if(NOT f MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${f}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip ${f} failed")
    endif()
  endif()
endforeach()
