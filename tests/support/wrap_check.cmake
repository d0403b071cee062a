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
string(REPLACE "|" ";" symbols "${SYMBOLS}")
string(REPLACE "|" ";" libraries "${LIBRARIES}")
# Appends to LISTING nm's listing of the names LIBRARY defines; each library is read once,
# though the own libraries are mostly among the libraries too.
macro(append_defined_names listing library)
  string(MD5 key "${library}")
  if(NOT DEFINED defined_by_${key})
    set(dynamic "")
    if("${library}" MATCHES "\\.so(\\.[0-9]+)*$")
      set(dynamic -D)
    endif()
    execute_process(COMMAND ${NM} ${dynamic} --defined-only "${library}"
                    OUTPUT_VARIABLE defined_by_${key} ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${TARGET}: ${NM} could not read ${library}")
    endif()
  endif()
  string(APPEND ${listing} "${defined_by_${key}}")
endmacro()
# Sets OUT to the names of SYMBOLS that nm's LISTING does not show with a type matching TYPE.
function(names_not_listed out listing type)
  set(names "")
  foreach(symbol ${symbols})
    if(NOT listing MATCHES "[ \t]${type} ${symbol}(@[^\n]*)?\n")
      list(APPEND names ${symbol})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
set(defined "")
set(called "")
foreach(library ${libraries})
  if(NOT EXISTS "${library}")
    continue()
  endif()
  append_defined_names(defined "${library}")
  if(library MATCHES "\\.a$")
    execute_process(COMMAND ${NM} --undefined-only "${library}"
                    OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
    string(APPEND called "${out}")
  endif()
endforeach()
names_not_listed(missing "${defined}" "[A-Za-z]")
if(missing)
  list(JOIN missing " " text)
  message(FATAL_ERROR "${TARGET} wraps names its libraries do not define (renamed or retyped?): ${text}")
endif()
names_not_listed(uncalled "${called}" "U")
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
      append_defined_names(own "${library}")
    endif()
  endforeach()
  names_not_listed(not_own "${own}" "[A-Za-z]")
  set(loader_own ${symbols})
  if(not_own OR allowed)
    list(REMOVE_ITEM loader_own ${not_own} ${allowed})
  endif()
  if(loader_own)
    list(JOIN loader_own " " text)
    message(FATAL_ERROR "${TARGET} wraps the loader's own functions, which are no system "
                        "stand-ins (use the fake host's knobs or a table of function pointers): ${text}")
  endif()
endif()
