# inih and pugixml for the Windows build, compiled from Debian's source
# packages, which scripts/build-windows.sh unpacks into FAXCLIENT_DEPS_DIR
# (outside git). Both with their own default options, as Debian builds them.
set(FAXCLIENT_DEPS_DIR "" CACHE PATH "Unpacked inih and pugixml sources")
if(NOT IS_DIRECTORY "${FAXCLIENT_DEPS_DIR}/inih" OR NOT IS_DIRECTORY "${FAXCLIENT_DEPS_DIR}/pugixml")
  message(FATAL_ERROR "FAXCLIENT_DEPS_DIR must hold inih/ and pugixml/ (scripts/build-windows.sh fetches them)")
endif()
enable_language(C)

add_library(faxclient_inih STATIC ${FAXCLIENT_DEPS_DIR}/inih/ini.c)
target_include_directories(faxclient_inih SYSTEM PUBLIC ${FAXCLIENT_DEPS_DIR}/inih)
add_library(faxclient::inih ALIAS faxclient_inih)

add_library(faxclient_pugixml STATIC ${FAXCLIENT_DEPS_DIR}/pugixml/src/pugixml.cpp)
target_include_directories(faxclient_pugixml SYSTEM PUBLIC ${FAXCLIENT_DEPS_DIR}/pugixml/src)
target_compile_features(faxclient_pugixml PUBLIC cxx_std_11)
add_library(pugixml::pugixml ALIAS faxclient_pugixml)

# Debian's googletest sources, for the core's unit tests as .exe.
if(FAXCLIENT_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gmock and GTest::gtest_main.
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# CLI11 is header-only: its folder alone, not the rest of Linux's /usr/include.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/_cli11)
file(CREATE_LINK /usr/include/CLI ${PROJECT_BINARY_DIR}/_cli11/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/_cli11)
