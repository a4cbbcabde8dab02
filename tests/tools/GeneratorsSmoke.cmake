# Runs the two generators and checks their output (see CMakeLists.txt).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/coefficients ${OUT}/t1 ${OUT}/t3)

execute_process(COMMAND ${MAKE_COEFFICIENTS} --out ${OUT}/coefficients RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dbsf_make_coefficients failed: ${rc}")
endif()
foreach(name Att_coeff2020.dat MuEn-Air.dat)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/coefficients/${name} ${SHARE}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} regenerated differs from the shipped file")
  endif()
endforeach()

# Water as phantom and kerma medium keeps the tabulation short; the transport is the same.
foreach(threads 1 3)
  execute_process(COMMAND ${MAKE_DBSF} --out ${OUT}/t${threads} --histories 3000 --batches 6 --threads ${threads}
                          --energies 20,100 --phantom "Water, Liquid" --scoring "Water, Liquid"
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dbsf_make_dbsf --threads ${threads} failed: ${rc}")
  endif()
endforeach()
foreach(name dBSF-SkinDose-SoftPhantom.dat dBSF-SkinDose-SoftPhantom-stats.dat)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/t1/${name} ${OUT}/t3/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs between 1 and 3 threads")
  endif()
endforeach()
