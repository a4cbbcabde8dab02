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
# The point-source mode on the same footing, composed with the pencil-beam table just made, with a
# check distance.
foreach(threads 1 3)
  execute_process(COMMAND ${MAKE_DBSF} --out ${OUT}/t${threads} --histories 4200 --batches 5 --threads ${threads}
                          --energies 20,100 --phantom "Water, Liquid" --scoring "Water, Liquid"
                          --fsd 50,100,inf --check-fsd 70 --parallel ${OUT}/t${threads}/dBSF-SkinDose-SoftPhantom.dat
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dbsf_make_dbsf --fsd --threads ${threads} failed: ${rc}")
  endif()
endforeach()
# Byte for byte the same on 1 and 3 threads, and the same as the committed golden run, so that a change
# to a sampling law, the seeding or the file text is caught even when it stays inside the statistics.
# Regenerate the golden files only on purpose, with the commands of golden/README.md.
foreach(name dBSF-SkinDose-SoftPhantom.dat dBSF-SkinDose-SoftPhantom-stats.dat dBSF-SkinDose-PointSource.dat
             dBSF-SkinDose-PointSource-stats.dat dBSF-SkinDose-PointSource-check.dat
             dBSF-SkinDose-PointSource-check-stats.dat)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/t1/${name} ${OUT}/t3/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs between 1 and 3 threads")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/t1/${name} ${GOLDEN}/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from the golden run in ${GOLDEN}")
  endif()
endforeach()
