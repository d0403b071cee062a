# After a test program links with --wrap: every wrapped name must be defined in one of the
# libraries the program wraps it in. A name that no longer exists there (a changed parameter
# type changes a C++ name) would leave the wrap unhooked and the test quietly calling the
# real function. And some object of those static libraries must call it from outside the
# object that defines it: --wrap reaches only calls between object files, so a caller that
# moves into the callee's file would silently stop meeting the double.
# With OWN given (the loader's own libraries), a wrapped name that one of them defines is
# refused unless ALLOWED lists it: a wrap stands in for the system, never for the loader's own
# code, whose seams are the fake host's knobs and the tables of function pointers.
#   -DNM=<nm> -DTARGET=<program name> -DSYMBOLS=a|b|... -DLIBRARIES=x|y|...
#   [-DOWN=x|y|... -DALLOWED=a|b|...]
cmake_policy(SET CMP0057 NEW)  # IN_LIST
string(REPLACE "|" ";" symbols "${SYMBOLS}")
string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(defined "")
set(called "")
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
  if(library MATCHES "\\.a$")
    execute_process(COMMAND ${NM} --undefined-only "${library}"
                    OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
    string(APPEND called "${out}")
  endif()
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
set(uncalled "")
foreach(symbol ${symbols})
  if(NOT called MATCHES "[ \t]U ${symbol}(@[^\n]*)?\n")
    list(APPEND uncalled ${symbol})
  endif()
endforeach()
if(uncalled)
  list(JOIN uncalled " " text)
  message(FATAL_ERROR "${TARGET} wraps names that no object of its libraries calls from another "
                      "file, so the wrap reaches no caller: ${text}")
endif()
if(DEFINED OWN)
  string(REPLACE "|" ";" own_libraries "${OWN}")
  string(REPLACE "|" ";" allowed "${ALLOWED}")
  set(own "")
  foreach(library ${own_libraries})
    if(EXISTS "${library}")
      execute_process(COMMAND ${NM} --defined-only "${library}" OUTPUT_VARIABLE out ERROR_QUIET
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${TARGET}: ${NM} could not read ${library}")
      endif()
      string(APPEND own "${out}")
    endif()
  endforeach()
  set(loader_own "")
  foreach(symbol ${symbols})
    if(own MATCHES "[ \t][A-Za-z] ${symbol}\n" AND NOT symbol IN_LIST allowed)
      list(APPEND loader_own ${symbol})
    endif()
  endforeach()
  if(loader_own)
    list(JOIN loader_own " " text)
    message(FATAL_ERROR "${TARGET} wraps the loader's own functions, which are no system "
                        "stand-ins (use the fake host's knobs or a table of function pointers): ${text}")
  endif()
endif()
