# Builds SOURCES (|-separated, like the INCLUDE folders) natively (no -m32) with ThreadSanitizer into OUTPUT and runs it; a race
# report or a non-zero exit fails the test.
string(REPLACE "|" ";" sources "${SOURCES}")
# INCLUDE: one folder, or several separated by |.
string(REPLACE "|" ";" include_list "${INCLUDE}")
list(TRANSFORM include_list PREPEND -I)
execute_process(COMMAND ${COMPILER} -std=c++17 -O1 -g -fsanitize=thread ${include_list} ${sources}
                -o ${OUTPUT} -pthread RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "native ThreadSanitizer build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=halt_on_error=1:exitcode=66 ${OUTPUT}
                RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} failed (${ran})")
endif()
