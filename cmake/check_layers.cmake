# Fails when a file of src/ includes a folder of src/ that is not below its own.
#
# cmake -DSRC=<src folder> -DLAYERS=folder:rank,... [-DSTAMP=<file>] -P check_layers.cmake
#
# A file's folder is the first folder of its path under src/ (platform/posix
# counts as platform). It may include its own folder and folders of a lower
# rank; folders of one rank are independent of each other. Since every edge
# goes strictly down the ranks, the folder graph has no cycle.

string(REPLACE "," ";" LAYERS "${LAYERS}")
foreach(layer ${LAYERS})
  string(REPLACE ":" ";" parts ${layer})
  list(GET parts 0 folder)
  list(GET parts 1 rank)
  set(rank_${folder} ${rank})
endforeach()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.hpp)
set(violations "")
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" folder ${file})
  if(NOT DEFINED rank_${folder})
    string(APPEND violations "\n  src/${file}: folder '${folder}' has no layer in QZ_LAYERS")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line ${includes})
    string(REGEX MATCH "\"([^\"/]+)/" _ "${line}")
    set(target ${CMAKE_MATCH_1})
    if(target STREQUAL folder OR NOT DEFINED rank_${target})
      continue()
    endif()
    if(NOT rank_${target} LESS rank_${folder})
      string(STRIP "${line}" line)
      string(APPEND violations
             "\n  src/${file}: ${line}  (${folder} is layer ${rank_${folder}}, ${target} is layer ${rank_${target}})")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Upward includes between the layers of src/:${violations}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
