# Writes the launch settings file the way the authoring tool does: an XML
# declaration that claims utf-8, CR LF, then the root element on one line with
# no line break at its end, the caption in an 8-bit code page (GBK by default).
#   cmake -DOUTPUT=<file> -DCAPTION=<utf-8 text> [-DMODE=1] [-DWIDTH=800]
#         [-DHEIGHT=600] [-DCODEPAGE=GBK] [-DICONV=iconv] -P ExeConfig.cmake
foreach(v OUTPUT CAPTION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "ExeConfig.cmake: ${v} is required")
  endif()
endforeach()
if(NOT DEFINED MODE)
  set(MODE 1)
endif()
if(NOT DEFINED WIDTH)
  set(WIDTH 800)
endif()
if(NOT DEFINED HEIGHT)
  set(HEIGHT 600)
endif()
if(NOT DEFINED CODEPAGE)
  set(CODEPAGE GBK)
endif()
if(NOT DEFINED ICONV)
  set(ICONV iconv)
endif()

set(utf8 "${OUTPUT}.utf8")
file(WRITE "${utf8}"
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
  "<ExeConfig><ExeCaption><![CDATA[${CAPTION}]]></ExeCaption>"
  "<WindowOpenMode>${MODE}</WindowOpenMode>"
  "<WindowOpenWidth>${WIDTH}</WindowOpenWidth>"
  "<WindowOpenHeight>${HEIGHT}</WindowOpenHeight></ExeConfig>")
# The declaration and the markup are ASCII, so converting the whole file only
# changes the caption's bytes.
execute_process(
  COMMAND "${ICONV}" -f UTF-8 -t "${CODEPAGE}"
  INPUT_FILE "${utf8}"
  OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE rc)
file(REMOVE "${utf8}")
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "ExeConfig.cmake: ${ICONV} -t ${CODEPAGE} failed (${rc})")
endif()
