# The floors of the tree: which folder may use which (docs/architecture.md
# draws the same picture). A folder's sources may include headers of, and
# its libraries and programs may link, only the folders listed after USES;
# its tests, benches, demos and test helpers may in addition use those
# after TESTS_USE. A folder not listed here may use anything (fuzz/,
# packaging/, i18n/, the top-level tests/windows/).
#
# The test architecture.Layers reads every #include of the tree and every
# link of our own targets against this table (cmake/check_layers.cmake).

set(VELMAR_FLOOR_FOLDERS)
macro(velmar_floor folder)
  cmake_parse_arguments(_floor "" "" "USES;TESTS_USE" ${ARGN})
  list(APPEND VELMAR_FLOOR_FOLDERS ${folder})
  set(VELMAR_FLOOR_USES_${folder} ${_floor_USES})
  set(VELMAR_FLOOR_TESTS_USE_${folder} ${_floor_TESTS_USE})
endmacro()

# The ground: no folder of ours below them.
velmar_floor(rtl)
velmar_floor(safe_file)
velmar_floor(ptyline)
# Shared test helpers (an independent Modbus frame builder, bench figures).
velmar_floor(tests)
# The link: the port, the Modbus frame, the terminal's shared commands. Its
# network and Windows cases play the simulated devices at the far end and
# read the monitor's account of an open; none of those links a program, and
# io6_tests itself needs nothing but the pseudo-terminal line (below).
velmar_floor(io6 TESTS_USE ptyline tests devsim protocols linemon)
# What each device says, as data.
velmar_floor(protocols USES io6 TESTS_USE tests)
# The line monitor reads every program's protocol and knows no program.
velmar_floor(linemon USES io6 protocols TESTS_USE tests)
# The simulated devices answer by the protocols, as an independent device
# would, and know no program.
velmar_floor(devsim USES io6 protocols ptyline TESTS_USE tests)
# The window layer (Qt): no program, the simulator only in its tests.
velmar_floor(winlib USES io6 linemon safe_file rtl i18n TESTS_USE devsim ptyline protocols tests)
# The programs: their window-free cores and their windows.
foreach(program velmar_event velmar_set cardbuf pkl_set)
  velmar_floor(${program} USES io6 protocols linemon safe_file rtl winlib
               TESTS_USE devsim ptyline tests)
endforeach()
# The command line: the programs' cores, no window.
velmar_floor(velmar USES io6 protocols linemon safe_file rtl velmar_event velmar_set cardbuf pkl_set
             TESTS_USE devsim ptyline tests winlib)

# Test programs that build with nothing of ours but what is named.
set(VELMAR_ALONE_TARGETS io6_tests)
set(VELMAR_ALONE_io6_tests io6 ptyline)

# At the end of the top-level CMakeLists.txt: every link between two of our
# own targets, written down for the test, and the test itself.
function(velmar_layers_test)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${here})
  endwhile()
  set(lines)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE|INTERFACE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${source_dir})
    if(from MATCHES "^\\.\\.")
      continue()  # GoogleTest built from its sources
    endif()
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    # Where the target's own files lie: a test helper library or a bench in
    # tests/, bench/, demo/ or testing/ is judged as a test.
    get_target_property(sources ${target} SOURCES)
    set(side code)
    if(target MATCHES "_(tests|bench|demo|test_main)$|^line_shot_|_win_link_cases$")
      set(side test)
    elseif(sources)
      set(side test)
      foreach(source ${sources})
        if(NOT source MATCHES "(^|/)(tests|bench|demo|testing)/")
          set(side code)
        endif()
      endforeach()
    endif()
    foreach(link ${links} ${interface})
      if(link MATCHES "^\\$<" OR NOT TARGET ${link})
        continue()
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(link_dir ${link} SOURCE_DIR)
      file(RELATIVE_PATH to ${PROJECT_SOURCE_DIR} ${link_dir})
      if(to MATCHES "^\\.\\.")
        continue()
      endif()
      list(APPEND lines "${side} ${target} ${from} ${link} ${to}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE ${CMAKE_BINARY_DIR}/layers_links.txt "${text}\n")
  add_test(NAME architecture.Layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DLINKS=${CMAKE_BINARY_DIR}/layers_links.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  # The check itself, on a small tree with an upward include and link.
  set(upward ${PROJECT_SOURCE_DIR}/cmake/tests/upward)
  add_test(NAME architecture.LayersCatchAnUpwardUse
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${upward} -DLINKS=${upward}/links.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(architecture.LayersCatchAnUpwardUse PROPERTIES PASS_REGULAR_EXPRESSION
    "3 uses of a folder above.*linemon/decode.cpp: includes \"cards.h\" \\(cardbuf/cards.h\\).*target linemon \\(linemon\\) links cardbuf_core.*target io6_tests links devsim_core")
endfunction()
