# velmar_test(<target> SOURCES ... [LINK ...] [INCLUDES ...] [DEFINES ...]
#             [DEPENDS ...] [PREFIX <p>] [ENV ...] [LOCK <name>] [TIMEOUT <s>]
#             [SERIAL])
#
# One GoogleTest program and its tests, each test a ctest entry of its own.
# The tests are listed when they run (PRE_TEST), so that a cross build's
# programs are listed by Wine at test time, not at build time, and every
# test runs without a display. ENV adds to that environment; LOCK and SERIAL
# keep tests that share a resource (a Wine prefix's COM1) apart.
function(velmar_test target)
  cmake_parse_arguments(PARSE_ARGV 1 T "SERIAL" "PREFIX;LOCK;TIMEOUT"
                        "SOURCES;LINK;INCLUDES;DEFINES;DEPENDS;ENV")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmar_test(${target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LINK})
  if(T_INCLUDES)
    target_include_directories(${target} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEFINES)
    target_compile_definitions(${target} PRIVATE ${T_DEFINES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
  set(pass)
  foreach(one SERIAL)
    if(T_${one})
      list(APPEND pass ${one})
    endif()
  endforeach()
  foreach(one PREFIX LOCK TIMEOUT)
    if(DEFINED T_${one})
      list(APPEND pass ${one} "${T_${one}}")
    endif()
  endforeach()
  if(T_ENV)
    list(APPEND pass ENV ${T_ENV})
  endif()
  velmar_discover_tests(${target} ${pass})
endfunction()

# velmar_discover_tests(<target> [PREFIX <p>] [ENV ...] [LOCK <name>]
#                       [TIMEOUT <s>] [SERIAL])
#
# The ctest entries of a test program that exists already: velmar_test's
# second half, alone for a program whose tests run more than once (in
# two locales, say) under different prefixes.
function(velmar_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 T "SERIAL" "PREFIX;LOCK;TIMEOUT" "ENV")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmar_discover_tests(${target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  set(env ${VELMAR_TEST_ENV} ${T_ENV})
  set(props)
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  set(prefix)
  if(T_PREFIX)
    set(prefix TEST_PREFIX "${T_PREFIX}")
  endif()
  gtest_discover_tests(${target} ${prefix} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" ${props})
endfunction()
