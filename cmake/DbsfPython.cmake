# Finds what the Python module needs: a Python 3 interpreter that has NumPy, its development files
# and pybind11. Sets DBSF_PYTHON_FOUND; when anything is missing, says what and leaves it FALSE so
# that the rest of the build goes on without the module.
#
# Debian's own interpreter is preferred: a Python earlier on PATH (pyenv, a virtual environment)
# usually lacks python3-numpy, and the module must match the interpreter that imports it. Give
# -DPython3_EXECUTABLE=... to build for another one.
set(DBSF_PYTHON_FOUND FALSE)
if(NOT DEFINED Python3_EXECUTABLE AND NOT DEFINED CACHE{Python3_EXECUTABLE} AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python 3 interpreter the module is built for")
endif()
find_package(Python3 3.8 COMPONENTS Interpreter Development.Module NumPy)
if(NOT Python3_Interpreter_FOUND OR NOT Python3_Development.Module_FOUND)
  message(STATUS "dbsf Python module: off (no Python 3 interpreter with its development files; "
                 "Debian: python3-dev)")
  return()
endif()
if(NOT Python3_NumPy_FOUND)
  message(STATUS "dbsf Python module: off (${Python3_EXECUTABLE} has no NumPy; Debian: python3-numpy)")
  return()
endif()
find_package(pybind11 2.6 CONFIG QUIET)
if(NOT pybind11_FOUND)
  message(STATUS "dbsf Python module: off (pybind11 not found; Debian: pybind11-dev)")
  return()
endif()

# The module's folder below the installation prefix: Debian's python3 reads
# <prefix>/lib/python3/dist-packages for /usr and <prefix>/lib/python3.X/dist-packages elsewhere.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_dbsf_python_dir lib/python3/dist-packages)
else()
  set(_dbsf_python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
endif()
set(DBSF_PYTHON_INSTALL_DIR ${_dbsf_python_dir} CACHE PATH
    "Folder below the installation prefix that receives the dbsf Python package")
set(DBSF_PYTHON_FOUND TRUE)
message(STATUS "dbsf Python module: on (${Python3_EXECUTABLE}, Python ${Python3_VERSION}, NumPy "
               "${Python3_NumPy_VERSION}, pybind11 ${pybind11_VERSION})")
