# Installs the interface's npm packages when they are missing or older than
# package-lock.json, so a build from a fresh clone works without a manual
# step. Usage: cmake -DNPM=<npm> -DUI_DIR=<ui folder> -P ensure-node-modules.cmake
set(marker "${UI_DIR}/node_modules/.package-lock.json")
if(EXISTS "${marker}" AND NOT "${UI_DIR}/package-lock.json" IS_NEWER_THAN "${marker}")
  return()
endif()
message(STATUS "Installing the interface's npm packages (npm ci)")
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                WORKING_DIRECTORY "${UI_DIR}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${UI_DIR} (exit ${result})")
endif()
