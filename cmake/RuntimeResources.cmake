# The player's web side compiled into a library as Qt resources: the host
# page from web/ and the SWF runtime's web build from the pinned npm package
# (web/node_modules, installed by `npm ci`).
#   vantaro_add_runtime_resources(<target>)
set(VANTARO_RUNTIME_WEB_BUILD ${PROJECT_SOURCE_DIR}/web/node_modules/@ruffle-rs/ruffle)

function(vantaro_add_runtime_resources target)
  # The host page and its modules.
  file(GLOB modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/host/*.js)
  qt_add_resources(${target} vantaro_web
    PREFIX /vantaro/web
    BASE ${PROJECT_SOURCE_DIR}/web
    FILES ${PROJECT_SOURCE_DIR}/web/host.html ${modules})

  # The runtime: its loader, the chunks it loads and its WebAssembly modules.
  set(dir ${VANTARO_RUNTIME_WEB_BUILD})
  file(GLOB chunks CONFIGURE_DEPENDS ${dir}/core.ruffle.*.js)
  file(GLOB wasm CONFIGURE_DEPENDS ${dir}/*.wasm)
  if(NOT EXISTS ${dir}/ruffle.js OR NOT chunks OR NOT wasm)
    message(FATAL_ERROR
      "The SWF runtime is missing: ${dir} has no ruffle.js, core chunks or .wasm files.\n"
      "Install it with: cd web && npm ci   (./run does this before building)")
  endif()
  set(qrc_file ${CMAKE_CURRENT_BINARY_DIR}/vantaro_ruffle.qrc)
  set(qrc "<RCC>\n  <qresource prefix=\"/vantaro/ruffle\">\n")
  foreach(f ${dir}/ruffle.js ${chunks} ${wasm})
    get_filename_component(name ${f} NAME)
    string(APPEND qrc "    <file alias=\"${name}\">${f}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}")
  # Written straight into an object file: a C++ array of ~30 MB would take
  # long to compile. Its initialiser is pulled in by Q_INIT_RESOURCE.
  qt_add_big_resources(objects ${qrc_file})
  set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${objects})
endfunction()
