# Compiles an AS3 movie written in Haxe at build time.
#   vantaro_add_swf(<target> MAIN <Class> SOURCE_DIR <dir> OUTPUT <file.swf>
#                   [HEADER <w:h:fps:rrggbb>] [DEFINES <name>...])
find_program(HAXE_EXECUTABLE haxe REQUIRED)

function(vantaro_add_swf target)
  cmake_parse_arguments(S "" "MAIN;SOURCE_DIR;OUTPUT;HEADER" "DEFINES" ${ARGN})
  if(NOT S_HEADER)
    set(S_HEADER "800:600:30:FFFFFF")
  endif()
  set(defines)
  foreach(d ${S_DEFINES})
    list(APPEND defines -D ${d})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${S_SOURCE_DIR}/*.hx)
  add_custom_command(
    OUTPUT ${S_OUTPUT}
    COMMAND ${HAXE_EXECUTABLE} -cp ${S_SOURCE_DIR} -main ${S_MAIN}
            -swf ${S_OUTPUT} -swf-version 11.9 -swf-header ${S_HEADER} ${defines}
    DEPENDS ${sources}
    COMMENT "haxe ${S_MAIN} -> ${S_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${S_OUTPUT})
endfunction()
