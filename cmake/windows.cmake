# The Windows build: the application manifest, the distribution zip and the
# tests that run the Windows program under Wine.

enable_language(RC)
target_sources(quazelle PRIVATE ${CMAKE_SOURCE_DIR}/res/manifest.rc)
set_source_files_properties(${CMAKE_SOURCE_DIR}/res/manifest.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/res/quazelle.manifest)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/res")

# make dist: quazelle-<version>-windows-x64.zip with the program, the README,
# the examples and the icon.
if(PROJECT_VERSION)
  set(QZ_DIST_VERSION ${PROJECT_VERSION})
else()
  set(QZ_DIST_VERSION dev)
endif()
set(QZ_DIST_NAME quazelle-${QZ_DIST_VERSION}-windows-x64)
set(QZ_DIST_ZIP ${CMAKE_BINARY_DIR}/${QZ_DIST_NAME}.zip)
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DPROGRAM=$<TARGET_FILE:quazelle>
          -DSTAGE=${CMAKE_BINARY_DIR}/dist -DNAME=${QZ_DIST_NAME} -DZIP=${QZ_DIST_ZIP}
          -P ${CMAKE_SOURCE_DIR}/cmake/dist-windows.cmake
  DEPENDS quazelle
  COMMENT "Packing ${QZ_DIST_NAME}.zip"
  VERBATIM)

# The golden suite and the zip, run under Wine on the building machine.
find_program(QZ_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_package(Python3 COMPONENTS Interpreter)
if(QZ_TESTS AND QZ_WINE64 AND Python3_FOUND)
  enable_testing()
  set(QZ_WINE_RUN ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/wine_suite.py
      --wine ${QZ_WINE64} --work ${CMAKE_BINARY_DIR}/wine-run)
  add_test(NAME wine/golden COMMAND ${QZ_WINE_RUN} golden $<TARGET_FILE:quazelle>)
  set_tests_properties(wine/golden PROPERTIES LABELS wine TIMEOUT 900)
  add_test(NAME wine/console COMMAND ${QZ_WINE_RUN} console $<TARGET_FILE:quazelle>)
  set_tests_properties(wine/console PROPERTIES LABELS wine TIMEOUT 300 RESOURCE_LOCK wine)
  add_test(NAME wine/dist_zip COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target dist)
  set_tests_properties(wine/dist_zip PROPERTIES FIXTURES_SETUP qz_dist_zip)
  add_test(NAME wine/dist COMMAND ${QZ_WINE_RUN} dist ${QZ_DIST_ZIP} ${QZ_DIST_NAME})
  set_tests_properties(wine/dist PROPERTIES LABELS wine TIMEOUT 300 FIXTURES_REQUIRED qz_dist_zip
                       RESOURCE_LOCK wine)
  set_tests_properties(wine/golden PROPERTIES RESOURCE_LOCK wine)
endif()
