# Whether the .ts file holds the texts the code has now, as lupdate would
# write it: a text added to the code and not to the file would show in
# English, and one gone from the code would still be in the file.
#   cmake -DLUPDATE=... -DTS=... -DSOURCES=<list file> -DWORK=<folder> -P ts_current.cmake
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(COPY_FILE ${TS} ${copy})
execute_process(COMMAND ${LUPDATE} -locations none -no-obsolete -silent @${SOURCES} -ts ${copy}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TS} ${copy} RESULT_VARIABLE differ)
if(differ)
  execute_process(COMMAND diff -u ${TS} ${copy} OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "${TS} is not up to date with the code's texts. Run\n"
                      "  cmake --build <build folder> --target update_translations\n"
                      "translate what it marks unfinished (Qt Linguist, or the file itself), and commit.\n"
                      "What lupdate would change:\n${diff}")
endif()
