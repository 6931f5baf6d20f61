# Run by cmake --install (and so by cpack) after the programs are in place. Stripping there
# (CPACK_STRIP_FILES, cmake --install --strip) removes the symbols only; as dh_strip does it, the
# compiler's .comment and .note sections go too. The install rules set the three variables.
if(CMAKE_INSTALL_DO_STRIP)
  foreach(program IN LISTS kousuan_stripped_programs)
    execute_process(
      COMMAND "${kousuan_strip}" --remove-section=.comment --remove-section=.note
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kousuan_bindir}/${program}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
