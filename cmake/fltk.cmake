# FLTK 1.3 for the Linux GUI backend, linked statically when the static library
# is installed (the executable then needs only the X libraries at run time).
function(qz_link_fltk target)
  find_program(QZ_FLTK_CONFIG fltk-config REQUIRED)
  execute_process(COMMAND ${QZ_FLTK_CONFIG} --includedir OUTPUT_VARIABLE include_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_library(QZ_FLTK_STATIC NAMES libfltk.a)
  if(QZ_FLTK_STATIC)
    execute_process(COMMAND ${QZ_FLTK_CONFIG} --ldstaticflags OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    execute_process(COMMAND ${QZ_FLTK_CONFIG} --ldflags OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  target_include_directories(${target} SYSTEM PRIVATE ${include_dir})
  target_link_libraries(${target} PUBLIC ${flags})
endfunction()
