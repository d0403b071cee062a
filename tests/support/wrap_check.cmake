# After a test program links with --wrap: every wrapped name must be defined in one of the
# libraries the program wraps it in. A name that no longer exists there (a changed parameter
# type changes a C++ name) would leave the wrap unhooked and the test quietly calling the
# real function.
#   -DNM=<nm> -DTARGET=<program name> -DSYMBOLS=a|b|... -DLIBRARIES=x|y|...
string(REPLACE "|" ";" symbols "${SYMBOLS}")
string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(defined "")
foreach(library ${libraries})
  if(NOT EXISTS "${library}")
    continue()
  endif()
  set(dynamic "")
  if(library MATCHES "\\.so(\\.[0-9]+)*$")
    set(dynamic -D)
  endif()
  execute_process(COMMAND ${NM} ${dynamic} --defined-only "${library}"
                  OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET}: ${NM} could not read ${library}")
  endif()
  string(APPEND defined "${out}")
endforeach()
set(missing "")
foreach(symbol ${symbols})
  if(NOT defined MATCHES "[ \t][A-Za-z] ${symbol}(@[^\n]*)?\n")
    list(APPEND missing ${symbol})
  endif()
endforeach()
if(missing)
  list(JOIN missing " " text)
  message(FATAL_ERROR "${TARGET} wraps names its libraries do not define (renamed or retyped?): ${text}")
endif()
