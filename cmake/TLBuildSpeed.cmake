# What keeps the build fast as the system grows: precompiled headers shared by
# every target of a kind, unity builds, a faster linker, and test code built at
# a lower optimisation level than the product.

option(TL_UNITY_BUILD "Compile each target's sources in batches (OFF: one object per source, for bisecting)" ON)
set(TL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
# Test sources are small and share most of their headers: larger batches
# instantiate each template once for more of them.
set(TL_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of test code")
option(TL_PCH "Precompile the headers every target of a kind includes" ON)
# Test code is glue around the product's calls: unoptimised it compiles in a
# fifth less time with no run time to speak of, the product keeping its level.
set(TL_TEST_OPTIMIZATION "-O0" CACHE STRING
    "Optimisation of test code in optimised builds (the product keeps the build type's level)")

# One code model for every object: GCC takes a precompiled header only where
# it was made alike, and libraries (-fPIC) and programs (-fPIE) share headers.
# Qt's targets ask for -fPIC anyway.
add_compile_options(-fPIC)

# __FILE__ names sources from the tree's root: a unity batch includes its
# sources by absolute path, and the clone's location must not reach the
# objects, or a second clone would miss the compiler cache.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(TL_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TL_UNITY_BATCH_SIZE})
  # In a batch every source but the batch file counts as a header to GCC, so
  # a class of a source that holds a type from its anonymous namespace would
  # be reported as if a header did it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# mold links the many test programs several times faster than GNU ld.
option(TL_USE_MOLD "Link with mold when it is installed" ON)
find_program(TL_MOLD_LINKER ld.mold)
if(TL_USE_MOLD AND TL_MOLD_LINKER)
  add_link_options(-fuse-ld=mold)
endif()

# Clang: name the precompiled header so that the driver never picks it up by
# itself, and pass it with the driver's options, which ccache rewrites relative
# to its base directory (CMake's default -Xclang forms keep absolute paths, so
# a second clone of the tree would miss the cache).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_PCH_EXTENSION .clangpch)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -include <PCH_HEADER> -x c++-header)
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE> -include <PCH_HEADER>)
endif()

# GCC takes a precompiled header only when every macro defined on the command
# line at its making is defined alike where it is used. Qt's imported targets
# define one QT_<MODULE>_LIB per module linked, so targets linking different
# modules could not share one header. Only QtTest reads these macros, and
# nothing here uses QtTest: drop them.
function(tl_drop_qt_module_definitions)
  get_property(imported DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY IMPORTED_TARGETS)
  foreach(target IN LISTS imported)
    if(NOT target MATCHES "^Qt6::")
      continue()
    endif()
    get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
    if(definitions)
      list(FILTER definitions EXCLUDE REGEX "^QT_[A-Z_]+_LIB$")
      set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")
    endif()
  endforeach()
endfunction()

# The four kinds of target and the headers each precompiles: only headers
# from outside the tree (angle brackets), so that the header's text is the
# same in every clone and the compiler cache hits across clones.
set(TL_PCH_CORE_HEADERS
  <algorithm> <atomic> <cerrno> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
  <map> <memory> <mutex> <string> <vector>
  <arpa/inet.h> <netinet/in.h> <pthread.h> <sys/socket.h> <unistd.h>)
set(TL_PCH_TEST_HEADERS
  <chrono> <condition_variable> <fstream> <sstream> <thread> <gtest/gtest.h> <gmock/gmock.h>)
set(TL_PCH_APP_HEADERS
  <algorithm> <cmath> <functional> <map> <memory> <optional> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFont> <QHash>
  <QImage> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject>
  <QPainter> <QPointer> <QString> <QStringList> <QUrl> <QVariant> <QVariantMap> <QWidget>)

set(TL_PCH_ANCHOR "${CMAKE_CURRENT_LIST_DIR}/pch/anchor.cpp")

# tl_pch_kind(<kind> LIBS <libraries> HEADERS <headers>)
# The target every target of <kind> takes its precompiled header from.
function(tl_pch_kind kind)
  cmake_parse_arguments(K "TEST" "" "LIBS;HEADERS" ${ARGN})
  set(producer tl_pch_${kind})
  add_library(${producer} OBJECT ${TL_PCH_ANCHOR})
  set_target_properties(${producer} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${producer} PRIVATE ${K_LIBS})
  target_precompile_headers(${producer} PRIVATE ${K_HEADERS})
  if(K_TEST)
    tl_test_optimization(${producer})
  endif()
endfunction()

# tl_use_pch(<target> <kind>): the target compiles with its kind's header.
function(tl_use_pch target kind)
  if(TL_PCH AND TARGET tl_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM tl_pch_${kind})
  endif()
endfunction()

# Test code builds at a lower level in optimised builds, with the build
# type's line tables kept.
function(tl_test_optimization target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${TL_TEST_OPTIMIZATION}>)
endfunction()

# The precompiled headers of the Qt-free core and its tests.
function(tl_core_pch_kinds)
  tl_pch_kind(core LIBS Threads::Threads HEADERS ${TL_PCH_CORE_HEADERS})
  tl_pch_kind(core_tests TEST LIBS GTest::gtest GTest::gmock Threads::Threads
              HEADERS ${TL_PCH_CORE_HEADERS} ${TL_PCH_TEST_HEADERS})
endfunction()

# The precompiled headers of the Qt side and its tests.
function(tl_app_pch_kinds)
  tl_drop_qt_module_definitions()
  tl_pch_kind(app LIBS Qt6::Core Qt6::Gui Qt6::Widgets HEADERS ${TL_PCH_APP_HEADERS})
  tl_pch_kind(app_tests TEST LIBS Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest GTest::gmock
              HEADERS ${TL_PCH_APP_HEADERS} <QEvent> <QTemporaryDir> ${TL_PCH_TEST_HEADERS})
endfunction()

# Turns moc off for a target none of whose sources (nor the headers beside
# them) declares a meta-object: its moc step and the object of its empty moc
# output cost more than the rest of a small target.
function(tl_drop_idle_automoc target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
    get_filename_component(stem "${path}" NAME_WLE)
    get_filename_component(folder "${path}" DIRECTORY)
    foreach(file "${path}" "${folder}/${stem}.h")
      if(EXISTS "${file}")
        file(STRINGS "${file}" declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
        if(declarations)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Every target defined under <dir>, its subfolders included.
function(tl_targets_in dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tl_targets_in("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every compiled target its kind's precompiled header, by the folder it
# is defined in: the Halvic core (halvic/, tests/halvic/, bench/halvic/) or the
# Qt side, and its test code (under tests/) the test optimisation level. A
# target opts out with the property TL_PCH_KIND set to "none", or names its
# kind in it.
function(tl_apply_build_kinds)
  tl_targets_in("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^tl_pch_")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${dir}")
    set(test_code OFF)
    if(folder MATCHES "^tests(/|$)")
      set(test_code ON)
      tl_test_optimization(${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TL_TEST_UNITY_BATCH_SIZE})
    endif()
    get_target_property(kind ${target} TL_PCH_KIND)
    if(NOT kind)
      if(folder MATCHES "^(halvic|tests/halvic|bench/halvic)(/|$)")
        set(kind core)
      else()
        set(kind app)
      endif()
      if(test_code)
        string(APPEND kind _tests)
      endif()
    endif()
    if(kind MATCHES "^core")
      # The core knows no Qt: nothing for moc to read.
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    else()
      tl_drop_idle_automoc(${target})
    endif()
    if(NOT kind STREQUAL "none")
      tl_use_pch(${target} ${kind})
    endif()
  endforeach()
endfunction()
