# pugixml, SQLite and xxHash for the Windows build, compiled from Debian's source package,
# which scripts/build-windows.sh unpacks into FAXCLIENT_DEPS_DIR (outside
# git), with its own default options, as Debian builds it.
set(FAXCLIENT_DEPS_DIR "" CACHE PATH "Unpacked pugixml, SQLite and xxHash sources")
if(NOT IS_DIRECTORY "${FAXCLIENT_DEPS_DIR}/pugixml"
   OR NOT EXISTS "${FAXCLIENT_DEPS_DIR}/sqlite3/sqlite3.c"
   OR NOT EXISTS "${FAXCLIENT_DEPS_DIR}/xxhash/xxhash.h")
  message(FATAL_ERROR "FAXCLIENT_DEPS_DIR must hold pugixml/, sqlite3/sqlite3.c and xxhash/xxhash.h (scripts/build-windows.sh makes them)")
endif()
enable_language(C)

add_library(faxclient_pugixml STATIC ${FAXCLIENT_DEPS_DIR}/pugixml/src/pugixml.cpp)
target_include_directories(faxclient_pugixml SYSTEM PUBLIC ${FAXCLIENT_DEPS_DIR}/pugixml/src)
target_compile_features(faxclient_pugixml PUBLIC cxx_std_11)
add_library(pugixml::pugixml ALIAS faxclient_pugixml)

# SQLite in its one-file form, made from Debian's source package; threads
# serialized as Debian builds it, no loadable extensions.
add_library(faxclient_sqlite3 STATIC ${FAXCLIENT_DEPS_DIR}/sqlite3/sqlite3.c)
target_include_directories(faxclient_sqlite3 SYSTEM PUBLIC ${FAXCLIENT_DEPS_DIR}/sqlite3)
target_compile_definitions(faxclient_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_FOREIGN_KEYS=0)
add_library(faxclient::sqlite3 ALIAS faxclient_sqlite3)

# xxHash from Debian's source package, its functions inlined where used:
# no library of its own to build.
add_library(faxclient_xxhash INTERFACE)
target_include_directories(faxclient_xxhash SYSTEM INTERFACE ${FAXCLIENT_DEPS_DIR}/xxhash)
target_compile_definitions(faxclient_xxhash INTERFACE XXH_INLINE_ALL)
add_library(faxclient::xxhash ALIAS faxclient_xxhash)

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
