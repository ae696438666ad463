# Fails when a folder includes a header of a folder above it. base/ holds
# the integer and text types under everything; os/ stands below common/,
# which builds on it; neither may reach up. sim/ is the hardware: it knows
# nothing of the programs that drive it, so that its device models say what
# the devices do and not what the product's code expects of them.
#   cmake -DSOURCE_DIR=<repo> -P CheckLayers.cmake
set(rules
  "base:common/|os/|driver/|sim/|iodriver/|ui/|lighting/|app/|flasher/"
  "os:common/|driver/|sim/|iodriver/|ui/|lighting/|app/|flasher/"
  "sim:driver/|iodriver/|interpreter/|smbus/|platform/|lighting/|ui/|app/|flasher/")
set(failed "")
foreach(rule ${rules})
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 above)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^#include \"(${above})")
    foreach(line ${lines})
      string(APPEND failed "${f}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "Includes that run upward:\n${failed}")
endif()
