# Run by CPack on the staged tree before it is packed: Debian installs manual pages
# compressed with gzip -9n, so every one that an install() rule put in place is.
# Each package's tree is a folder of its own (the component's) in the staging folder.
file(GLOB_RECURSE manuals LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page ${manuals})
  if(page MATCHES "/share/man/" AND NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot compress ${page}")
    endif()
  endif()
endforeach()
