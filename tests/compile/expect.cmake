# One case of a guarantee that only the compiler can show (cmake -P, run by ctest): checks SOURCE
# with COMPILER, FLAGS and the include folders INCLUDES, without building anything. Without MISUSE
# the file must compile. With MISUSE it is checked with -DKB_MISUSE_<MISUSE> and must fail with an
# error at the line that ends "// misuse: <MISUSE>", so that a case refused for another reason (a
# mistake in the case itself, a header that no longer compiles) does not pass for the guarantee.
set(args ${FLAGS} -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND args "-I${dir}")
endforeach()
if(MISUSE)
  list(APPEND args "-DKB_MISUSE_${MISUSE}")
endif()
execute_process(COMMAND ${COMPILER} ${args} ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)

if(NOT MISUSE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} does not compile as it is:\n${out}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "the misuse '${MISUSE}' of ${SOURCE} compiles: what it shows no longer holds")
endif()

file(READ ${SOURCE} text)
string(FIND "${text}" "// misuse: ${MISUSE}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} marks no line with '// misuse: ${MISUSE}'")
endif()
string(SUBSTRING "${text}" 0 ${at} before)
string(REGEX MATCHALL "\n" breaks "${before}")
list(LENGTH breaks line)
math(EXPR line "${line} + 1")
get_filename_component(name ${SOURCE} NAME)
if(NOT out MATCHES "${name}:${line}:[0-9]+: error")
  message(FATAL_ERROR "the misuse '${MISUSE}' fails to compile, but not at its line ${line}:\n${out}")
endif()
message(STATUS "refused at ${name}:${line}, as it should be")
