# Run by `cmake --install` (install(SCRIPT)) after the files are in place. KV_DESKTOP_TEMPLATE,
# KV_DESKTOP_OUT, KV_BINDIR and KV_DATADIR are set by the install code before it.
#
# The desktop entry names the program by its installed path, known only now.
set(KV_INSTALLED_PROGRAM "${CMAKE_INSTALL_PREFIX}/${KV_BINDIR}/korvalis")
configure_file("${KV_DESKTOP_TEMPLATE}" "${KV_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KV_DATADIR}/applications" TYPE FILE FILES "${KV_DESKTOP_OUT}")

# The desktop reads the file types and the entries from caches: renewed when installing in place
# (a staged install, DESTDIR, leaves that to the package's own triggers).
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(KV_UPDATE_MIME update-mime-database)
  if(KV_UPDATE_MIME)
    execute_process(COMMAND "${KV_UPDATE_MIME}" "${CMAKE_INSTALL_PREFIX}/${KV_DATADIR}/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  find_program(KV_UPDATE_DESKTOP update-desktop-database)
  if(KV_UPDATE_DESKTOP)
    execute_process(COMMAND "${KV_UPDATE_DESKTOP}" "${CMAKE_INSTALL_PREFIX}/${KV_DATADIR}/applications"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
