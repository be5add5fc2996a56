include(GoogleTest)

# Adds a folder group when it has a CMakeLists.txt of its own.
function(tl_add_group dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endfunction()

# tl_add_gtest(<name> LABEL <subsystem label> SOURCES ... [LIBS ...] [QT | WEB] [LONG])
#
# One GoogleTest executable registered with CTest under the subsystem's label.
# QT links the Qt test main of tests/support (InitGoogleTest before the
# application object, offscreen platform); WEB the same main that also
# prepares Qt WebEngine before the application object exists; otherwise
# the plain main of tests/support. Every main gives its program a scratch home
# and fails skips under CI=true (tests/support/TestRunGuards.h).
# LONG marks a program that runs far longer than most (half a minute and
# more): CTest and tools/run-gtest-programs start its tests first (CTest's
# COST), so that it is not left to finish alone at the end of a run.
# A build folder made for one kind of run registers only the test programs it
# runs (the sanitizer builds of a few programs: see scripts/test).
set(TL_TEST_PROGRAMS "" CACHE STRING "When set, a regex: only test programs whose names match are registered")

function(tl_add_gtest name)
  cmake_parse_arguments(T "QT;WEB;LONG" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "tl_add_gtest(${name}): a subsystem LABEL is required")
  endif()
  if(NOT T_SOURCES)
    return()  # a test folder whose first test is not written yet
  endif()
  # A program the build folder does not run is still defined (so that its
  # folder's further settings apply), but built only when asked for by name.
  set(registered ON)
  if(TL_TEST_PROGRAMS AND NOT name MATCHES "${TL_TEST_PROGRAMS}")
    set(registered OFF)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  if(T_WEB)
    target_link_libraries(${name} PRIVATE tl_web_test_main)
  elseif(T_QT)
    target_link_libraries(${name} PRIVATE tl_test_main)
  else()
    target_link_libraries(${name} PRIVATE tl_gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(TL_SANITIZE)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/sanitizer_options.cpp")
  endif()
  if(NOT registered)
    return()
  endif()
  set(cost 0)
  if(T_LONG)
    set(cost 100)
  endif()
  # One value per property: a list inside PROPERTIES would be split apart.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES
      LABELS "${T_LABEL}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 120
      COST ${cost})
endfunction()

# tl_add_fuzzer(<name> SOURCES ... [LIBS ...] [SECONDS n] [SEEDS dir])
# A libFuzzer target, built and run only in a fuzz build (TL_FUZZ).
# SECONDS is how long the target's run takes (at least 1 s); a target added
# takes its seconds from the others, so that the fuzz stage stays within its
# time. SEEDS is a folder of inputs from the tests' fixtures that each run
# starts from; what a run finds is kept in the build folder (<name>.corpus),
# never beside the seeds.

function(tl_add_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TL_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 8)
  endif()
  set(seconds ${F_SECONDS})
  if(seconds LESS 1)
    set(seconds 1)
  endif()
  add_executable(${name} ${F_SOURCES})
  # libFuzzer's own instrumentation differs from the libraries': no shared header.
  set_target_properties(${name} PROPERTIES TL_PCH_KIND none)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus)
  if(F_SEEDS)
    get_filename_component(seeds "${F_SEEDS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${seeds}")
      message(FATAL_ERROR "tl_add_fuzzer(${name}): no seed folder ${seeds}")
    endif()
    # libFuzzer writes new inputs into its first corpus folder only.
    set(found "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
    file(MAKE_DIRECTORY "${found}")
    set(corpus "${found}" "${seeds}")
  endif()
  # A home of its own: the core writes its log file into $HOME.
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${name}.home")
  file(MAKE_DIRECTORY "${home}")
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${seconds} -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 180 WORKING_DIRECTORY "${home}"
                       ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_DATA_HOME=${home}/.local/share")
endfunction()
