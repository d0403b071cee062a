# Compiles the probe once per row: the same-layer header must compile, the header one layer
# up must fail because it is not found (any other failure would prove nothing).
#   -DCOMPILER=<c++> -DPROBE=<layer_probe.cpp> -DROWS_FILE=<file that sets ROWS>, each row
#   "layer|flags|same-layer header|header one layer up", flags joined by '!'.
include(${ROWS_FILE})
set(failed 0)
foreach(row IN LISTS ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 layer)
  list(GET fields 1 flags)
  list(GET fields 2 same)
  list(GET fields 3 upward)
  string(REPLACE "!" ";" flags "${flags}")
  execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only "-DN7Q_PROBE_HEADER=\"${same}\"" ${PROBE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(WARNING "${layer}: its own header ${same} does not compile:\n${err}")
    set(failed 1)
  endif()
  execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only "-DN7Q_PROBE_HEADER=\"${upward}\"" ${PROBE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(WARNING "${layer}: ${upward} of the layer above compiles")
    set(failed 1)
  elseif(NOT err MATCHES "${upward}: No such file or directory")
    message(WARNING "${layer}: ${upward} fails for another reason than not being found:\n${err}")
    set(failed 1)
  else()
    message(STATUS "${layer}: ${same} compiles, ${upward} is not found")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "layering check failed")
endif()
