# SPDX-License-Identifier: MIT
# Run by CPack before it packs (CPACK_PRE_BUILD_SCRIPTS), over the staged files:
# strips as Debian's dh_strip does, which CPack's own stripping does not reach: the
# compiler's .comment and .note sections of the programs, and the debugging sections
# of the static libraries (a -dev package ships its archives without them).
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
file(GLOB_RECURSE archives LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_TESSMARU_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
    ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${CPACK_TESSMARU_STRIP} --strip-debug --remove-section=.comment --remove-section=.note
    --enable-deterministic-archives ${archive} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
