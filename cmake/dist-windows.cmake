# Stages and zips the Windows distribution (run by the dist target with -P).
set(dir ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${dir})
file(COPY ${PROGRAM} ${SOURCE}/README.md ${SOURCE}/examples DESTINATION ${dir})
if(EXISTS ${SOURCE}/res/qz_icon.ico)
  file(COPY ${SOURCE}/res/qz_icon.ico DESTINATION ${dir})
endif()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not write ${ZIP}")
endif()
