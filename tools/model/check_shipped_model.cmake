# Regenerates the model into OUT with TOOL (which checks it) and compares it
# byte for byte with the committed SHIPPED file, then checks SHIPPED itself.
# EMULATOR (a list, empty on this machine's own build) runs the TOOL of a
# build for another processor (qemu-user).
execute_process(COMMAND ${EMULATOR} ${TOOL} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vexa-make-model failed on the regenerated model (status ${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SHIPPED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${SHIPPED} differs from what vexa-make-model writes; regenerate it with\n"
                      "  vexa-make-model ${SHIPPED}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} --check ${SHIPPED} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the shipped model fails the checks (status ${status})")
endif()
