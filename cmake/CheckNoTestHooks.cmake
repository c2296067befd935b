# Fails when a library source includes one of the test hook headers; those
# headers are for tests only. The kernel stand-in's src/testing.cpp and the
# surface library's core/testhooks.cpp are the sources that implement them.
file(GLOB_RECURSE files ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/vjlib/*.h ${ROOT}/vjlib/*.cpp
     ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp ${ROOT}/platform/*/src/*.cpp ${ROOT}/platform/*/src/*.h)
list(REMOVE_ITEM files ${ROOT}/platform/kernel/src/testing.cpp ${ROOT}/vjlib/core/testhooks.cpp)
set(bad "")
foreach(f ${files})
  file(STRINGS ${f} lines
       REGEX "#[ \t]*include[ \t]*[<\"]((host/host|pzge/pzge|kit/kit|core/vjlib)_test_hooks|kernel/testing)\\.h[>\"]")
  if(lines)
    list(APPEND bad ${f})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "test hook headers included by library sources: ${bad}")
endif()
