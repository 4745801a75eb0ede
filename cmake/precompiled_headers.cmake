# Precompiled headers for the targets that use Qt Widgets and for the test executables.
#
# Qt's and GoogleTest's headers are most of what the compiler reads in every file here (a file
# that includes <QWidget> and <QPainter> spends seconds on them before its own first line), so
# each kind of target reuses one header compiled once. A precompiled header is only valid for
# the flags it was made with: a library's code is position independent (-fPIC), an executable's
# is -fPIE (both only with Qt), and the macros Qt and GoogleTest define must match. Hence one
# maker per kind, linked like the targets that reuse it, and a target gets one only when it sees
# the same usage requirements (Qt6::Widgets, or Qt6::Core alone; GTest::gtest). New targets are
# found by themselves. CMake adds -Winvalid-pch, so with gcc a header that cannot be used says
# so (clang refuses it outright).

set(ONDALIS_PCH_QT_CORE <QFile> <QObject> <QString> <QStringList> <QTimer>)
set(ONDALIS_PCH_QT_WIDGETS
  <QAccessible> <QAction> <QApplication> <QColor> <QFont> <QImage> <QLabel> <QMouseEvent>
  <QPainter> <QWidget>)
set(ONDALIS_PCH_STD
  <algorithm> <chrono> <cmath> <cstdint> <cstdio> <functional> <memory> <optional> <string>
  <vector>)
set(ONDALIS_PCH_TEST <gtest/gtest.h>)

# The targets whose usage requirements `target` compiles with: what it links, and through those
# what they link publicly ($<LINK_ONLY:...> brings no compile flags, so it is not followed).
function(ondalis_compile_deps target out)
  set(seen)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo)
  endif()
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ondalis_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ondalis_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# One maker per kind: a library or an executable, with Qt, with GoogleTest.
function(ondalis_pch_maker name kind)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(kind STREQUAL "exe")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${name} ${source})
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// precompiled headers only\n")
    add_library(${name} STATIC ${source})
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set(headers ${ONDALIS_PCH_STD})
  if("Qt6::Core" IN_LIST ARGN OR "Qt6::Widgets" IN_LIST ARGN)
    list(APPEND headers ${ONDALIS_PCH_QT_CORE})
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    list(APPEND headers ${ONDALIS_PCH_QT_WIDGETS})
  endif()
  if("GTest::gtest" IN_LIST ARGN)
    list(APPEND headers ${ONDALIS_PCH_TEST})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(ondalis_use_precompiled_headers)
  ondalis_targets_in(${PROJECT_SOURCE_DIR} targets)
  # Which maker each target would reuse, and how many files each maker would serve.
  set(makers)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind exe)
    elseif(type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      set(kind lib)
    else()
      continue()
    endif()
    # The fuzz targets' coverage hooks change the code the header would hold; a target with
    # headers of its own keeps them.
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(options MATCHES "fuzzer" OR own)
      continue()
    endif()
    ondalis_compile_deps(${target} deps)
    set(links)
    if("Qt6::Widgets" IN_LIST deps)
      list(APPEND links Qt6::Widgets)
    elseif("Qt6::Core" IN_LIST deps)
      list(APPEND links Qt6::Core)
    endif()
    # GoogleTest's header only for the test executables; its support libraries are small.
    if(kind STREQUAL "exe" AND "GTest::gtest" IN_LIST deps)
      list(APPEND links GTest::gtest)
    endif()
    if(NOT links)
      continue()
    endif()
    string(REPLACE "Qt6::Widgets" "qt" maker "${links}")
    string(REPLACE "Qt6::Core" "qtcore" maker "${maker}")
    string(REPLACE "GTest::gtest" "test" maker "${maker}")
    string(REPLACE ";" "_" maker "ondalis_pch_${kind}_${maker}")
    # Targets compiled with other options (the tests' -O0) need a header of their own.
    if(options)
      string(MD5 hash "${options}")
      string(SUBSTRING ${hash} 0 6 hash)
      string(APPEND maker "_${hash}")
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(NOT maker IN_LIST makers)
      list(APPEND makers ${maker})
      set(${maker}_links ${kind} ${links})
      set(${maker}_options "${options}")
      set(${maker}_files 0)
    endif()
    list(APPEND ${maker}_users ${target})
    math(EXPR ${maker}_files "${${maker}_files} + ${count}")
  endforeach()
  # Making a header costs about as much as reading it in a handful of files.
  foreach(maker IN LISTS makers)
    if(${maker}_files LESS 5)
      continue()
    endif()
    ondalis_pch_maker(${maker} ${${maker}_links})
    set_target_properties(${maker} PROPERTIES COMPILE_OPTIONS "${${maker}_options}")
    foreach(target IN LISTS ${maker}_users)
      target_precompile_headers(${target} REUSE_FROM ${maker})
    endforeach()
    # ccache can cache a file that reads a clang header only when the header carries no
    # time stamp.
    foreach(target IN LISTS maker ${maker}_users)
      target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
    endforeach()
  endforeach()
endfunction()
