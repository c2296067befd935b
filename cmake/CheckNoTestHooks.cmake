# Fails when a library source includes one of the test hook headers; those
# headers are for tests only.
file(GLOB_RECURSE files ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/vjlib/*.h ${ROOT}/vjlib/*.cpp
     ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp ${ROOT}/platform/*/src/*.cpp ${ROOT}/platform/*/src/*.h)
set(bad "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "#[ \t]*include[ \t]*[<\"](host/host|pzge/pzge|kit/kit)_test_hooks\\.h[>\"]")
  if(lines)
    list(APPEND bad ${f})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "test hook headers included by library sources: ${bad}")
endif()
