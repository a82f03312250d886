# Compiles an AS3 movie written in Haxe at build time.
#   vantaro_add_swf(<target> MAIN <Class> SOURCE_DIR <dir> OUTPUT <file.swf>
#                   [HEADER <w:h:fps:rrggbb>] [DEFINES <name>...]
#                   [CLASS_PATHS <dir>...] [HXML <file>] [DEPENDS <file>...])
# CLASS_PATHS and HXML (further compiler arguments, such as a header that a
# build step works out) may be made at build time; DEPENDS names what they
# hold. Without HEADER or HXML the stage is 800x600 at 30 fps on white.
find_program(HAXE_EXECUTABLE haxe REQUIRED)

function(vantaro_add_swf target)
  cmake_parse_arguments(S "" "MAIN;SOURCE_DIR;OUTPUT;HEADER;HXML" "DEFINES;CLASS_PATHS;DEPENDS" ${ARGN})
  if(NOT S_HEADER AND NOT S_HXML)
    set(S_HEADER "800:600:30:FFFFFF")
  endif()
  set(args)
  if(S_HEADER)
    list(APPEND args -swf-header ${S_HEADER})
  endif()
  foreach(d ${S_DEFINES})
    list(APPEND args -D ${d})
  endforeach()
  foreach(p ${S_CLASS_PATHS})
    list(APPEND args -cp ${p})
  endforeach()
  if(S_HXML)
    list(APPEND args ${S_HXML})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${S_SOURCE_DIR}/*.hx)
  add_custom_command(
    OUTPUT ${S_OUTPUT}
    COMMAND ${HAXE_EXECUTABLE} -cp ${S_SOURCE_DIR} -main ${S_MAIN}
            -swf ${S_OUTPUT} -swf-version 11.9 ${args}
    DEPENDS ${sources} ${S_HXML} ${S_DEPENDS}
    COMMENT "haxe ${S_MAIN} -> ${S_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${S_OUTPUT})
endfunction()
