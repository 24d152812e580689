# Run by CPack on the staged tree before it is packed: Debian installs manual pages
# compressed with gzip -9n, so every one that an install() rule put in place is.
file(GLOB_RECURSE manuals LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
foreach(page ${manuals})
  if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot compress ${page}")
    endif()
  endif()
endforeach()
