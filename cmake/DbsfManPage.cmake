# Writes one man page from a program's --help with help2man (cmake -P):
#   -DHELP2MAN= -DPROGRAM= -DNAME= -DVERSION= -DOUTPUT= [-DREPORTS_HELP=ON: the --rdsr --help text as
#   its own section]
set(include_file ${OUTPUT}.h2m)
set(text "[SEE ALSO]\n")
if(PROGRAM MATCHES "dbsf-cli$")
  string(APPEND text ".BR dbsf (1)\n")
else()
  string(APPEND text ".BR dbsf-cli (1)\n")
endif()
string(APPEND text "\n[LICENCE]\nMIT licence; the copyright file of the package names the licences of the libraries it uses.\n")
if(REPORTS_HELP)
  execute_process(COMMAND ${PROGRAM} --rdsr --help OUTPUT_VARIABLE reports RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --rdsr --help failed")
  endif()
  string(REPLACE "\\" "\\\\" reports "${reports}")
  string(APPEND text "\n[DOSE REPORTS]\n.nf\n${reports}.fi\n")
endif()
file(WRITE ${include_file} "${text}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION} --name=${NAME}
                        --include=${include_file} --output=${OUTPUT} ${PROGRAM}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(REMOVE ${include_file})
