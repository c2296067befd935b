# Fails when the binary FILE defines a test hook of the kernel stand-in, the
# host stand-in or the surface library: shipped builds carry none.
execute_process(COMMAND nm -C --defined-only ${FILE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${FILE}")
endif()
string(REGEX MATCHALL "[^\n]*(kernel_test|host_test|vjlib_test)::[^\n]*" hooks "${symbols}")
if(hooks)
  message(FATAL_ERROR "test hooks in ${FILE}: ${hooks}")
endif()
