# The engines the service is built with, one folder each under service/src/db/<name>/. A folder's
# CMakeLists.txt builds the engine's library and names it with zorva_engine(); its sources define
# `EngineEntry <name>_engine()` (what the engine is: names, port, dialect; no driver needed) and
# `void <name>_attach(EngineEntry&)` (how its sessions open, its monitor and writers). The service and the
# fuzz build read this one list: a new engine is its folder and its name here.
set(ZORVA_ENGINES sqlite mysql postgres redis mongo)

# Called in an engine's folder: its library, and the sources of its registry facts (the entry and the
# dialect), which the fuzz build compiles without the engine's driver.
function(zorva_engine name)
  cmake_parse_arguments(ARG "" "LIBRARY" "FACTS" ${ARGN})
  list(TRANSFORM ARG_FACTS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set_property(GLOBAL APPEND PROPERTY ZORVA_ENGINE_LIBRARIES ${ARG_LIBRARY})
  set_property(GLOBAL APPEND PROPERTY ZORVA_ENGINE_FACTS ${ARG_FACTS})
endfunction()

# Writes `file`, the registry's `listed_engines()`: every engine of the list with its links joined, or with
# FACTS_ONLY its facts alone.
function(zorva_engine_list file)
  cmake_parse_arguments(ARG "FACTS_ONLY" "" "" ${ARGN})
  set(declarations "")
  set(entries "")
  foreach(name IN LISTS ZORVA_ENGINES)
    string(APPEND declarations "EngineEntry ${name}_engine();\n")
    string(APPEND entries "  list.push_back(${name}_engine());\n")
    if(NOT ARG_FACTS_ONLY)
      string(APPEND declarations "void ${name}_attach(EngineEntry& entry);\n")
      string(APPEND entries "  ${name}_attach(list.back());\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${file}" @ONLY CONTENT [=[
// Written by the build from the engine list (service/engines.cmake).
#include "db/engines.h"

namespace zorva {

@declarations@
std::vector<EngineEntry> listed_engines() {
  std::vector<EngineEntry> list;
@entries@  return list;
}

}  // namespace zorva
]=])
endfunction()
