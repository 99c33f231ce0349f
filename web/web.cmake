# The web playground: the interpreter compiled with Emscripten into a static
# site folder (the page, its script and the .wasm), built by `make web`.
set(QZ_SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_executable(playground ${CMAKE_SOURCE_DIR}/web/playground.cpp)
target_link_libraries(playground PRIVATE qz_cli)
add_dependencies(playground qz_layer_check)
set_target_properties(playground PROPERTIES
  OUTPUT_NAME quazelle SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${QZ_SITE_DIR})
target_link_options(playground PRIVATE
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createQuazelle
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576 -sTOTAL_STACK=16777216
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=['_qz_web_run','_qz_web_tokens','_qz_web_set_stop','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','UTF8ToString','stringToUTF8','lengthBytesUTF8']"
  --embed-file ${CMAKE_SOURCE_DIR}/examples@/examples)
# The page's static files sit beside the compiled script.
set(QZ_SITE_FILES)
foreach(file index.html playground.css playground.js)
  add_custom_command(OUTPUT ${QZ_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${QZ_SITE_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND QZ_SITE_FILES ${QZ_SITE_DIR}/${file})
endforeach()
add_custom_target(site ALL DEPENDS playground ${QZ_SITE_FILES})
