# One INTERFACE target that every target of the project links, so that all of them are built
# with the same standard, the same warnings and the same sanitizer flags.
add_library(corvane_common INTERFACE)
target_compile_features(corvane_common INTERFACE cxx_std_20)
target_compile_options(corvane_common INTERFACE -Wall -Wextra)
if(CORVANE_WERROR)
  target_compile_options(corvane_common INTERFACE -Werror)
endif()
target_compile_definitions(corvane_common INTERFACE
  QT_NO_KEYWORDS
  QT_DISABLE_DEPRECATED_BEFORE=0x060000
  _FILE_OFFSET_BITS=64)
target_include_directories(corvane_common INTERFACE ${PROJECT_SOURCE_DIR})

if(CORVANE_SANITIZE)
  set(_san -fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer)
  if(CORVANE_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(corvane_common INTERFACE ${_san})
  target_link_options(corvane_common INTERFACE ${_san})
endif()

# corvane_add_gtest(name [QT_APPLICATION] SOURCES ... LIBS ...): a test executable whose cases CTest
# lists one by one, with the tests' shared main (tests/support); QT_APPLICATION: the main that
# makes a QApplication, for widget tests.
function(corvane_add_gtest name)
  cmake_parse_arguments(T "QT_APPLICATION" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_QT_APPLICATION)
    set(_main corvane_test_main_qt)
  else()
    set(_main corvane_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE corvane_common ${T_LIBS} GTest::gtest GTest::gmock ${_main})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TEST_PREFIX "${name}.")
endfunction()
