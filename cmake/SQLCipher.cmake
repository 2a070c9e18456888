# The store's SQLCipher: the amalgamation of the release pinned in cmake/SQLCipherRelease.txt, which
# scripts/setup fetches, checks against its SHA-512 and unpacks into build/third-party. It is built
# here as the static library kv_sqlcipher with Debian's OpenSSL libcrypto; only kv_core sees its
# header (core/Db.cpp, core/DbSeries.cpp and core/DbMemoryFiles.cpp are the files that include sqlite3.h).
set(KV_SQLCIPHER_PIN_FILE ${CMAKE_SOURCE_DIR}/cmake/SQLCipherRelease.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_SQLCIPHER_PIN_FILE})
file(STRINGS ${KV_SQLCIPHER_PIN_FILE} kv_pin REGEX "^[^#]")
list(GET kv_pin 0 kv_pin)
string(REGEX REPLACE "[ \t]+" ";" kv_pin "${kv_pin}")
list(GET kv_pin 1 KV_SQLCIPHER_VERSION)
list(GET kv_pin 2 KV_SQLCIPHER_INTEGRITY)
# Another folder that holds sqlcipher-VERSION folders unpacked by scripts/setup can be named here.
set(KV_THIRD_PARTY_DIR ${CMAKE_SOURCE_DIR}/build/third-party CACHE PATH "Where scripts/setup unpacks the SQLCipher amalgamation")
set(KV_SQLCIPHER_DIR ${KV_THIRD_PARTY_DIR}/sqlcipher-${KV_SQLCIPHER_VERSION})
set(kv_stamp "")
if(EXISTS ${KV_SQLCIPHER_DIR}/.integrity)
  file(READ ${KV_SQLCIPHER_DIR}/.integrity kv_stamp)
endif()
if(NOT kv_stamp STREQUAL KV_SQLCIPHER_INTEGRITY OR NOT EXISTS ${KV_SQLCIPHER_DIR}/sqlite3.c)
  message(FATAL_ERROR "The SQLCipher amalgamation ${KV_SQLCIPHER_VERSION} pinned in cmake/SQLCipherRelease.txt "
                      "is not in ${KV_SQLCIPHER_DIR}: run scripts/setup first.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_SQLCIPHER_DIR}/.integrity)

enable_language(C)
if(KV_CCACHE AND NOT CMAKE_C_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${KV_CCACHE})
endif()
# The amalgamation is the only C source: it is built the same way in every build folder (optimised,
# without assertions, debug information or sanitizers, none of which concern the project's own code),
# so that ccache compiles it once for the Debug, Release and sanitizer folders together.
foreach(config "" _DEBUG _RELEASE _RELWITHDEBINFO _MINSIZEREL)
  set(CMAKE_C_FLAGS${config} "")
endforeach()
add_library(kv_sqlcipher STATIC ${KV_SQLCIPHER_DIR}/sqlite3.c)
set_property(TARGET kv_sqlcipher PROPERTY COMPILE_OPTIONS -O2 -w)
target_compile_definitions(kv_sqlcipher PRIVATE
  NDEBUG
  # SQLCipher itself: the encryption with OpenSSL's libcrypto, its start and end hooks, and no log
  # lines of its own on standard error (a refused key is reported by the program).
  SQLITE_HAS_CODEC SQLCIPHER_CRYPTO_OPENSSL SQLCIPHER_OMIT_DEFAULT_LOGGING
  SQLITE_EXTRA_INIT=sqlcipher_extra_init SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
  # Thread-safe (workers open connections of their own), temporary tables and indices in memory
  # (never written unencrypted to disk), deleted content overwritten.
  SQLITE_THREADSAFE=1 SQLITE_TEMP_STORE=2 SQLITE_SECURE_DELETE
  # The functions the data chat offers: the maths functions and soundex (JSON and the window
  # functions are part of every build of this SQLite).
  SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_SOUNDEX
  # The program loads no SQLite extension, so a statement cannot either.
  SQLITE_OMIT_LOAD_EXTENSION
  # At most 999 bound values per statement, as in every earlier build: statements that bind a long
  # list split it at that size, and the literal forms that do not are refused past it.
  SQLITE_MAX_VARIABLE_NUMBER=999
  HAVE_USLEEP=1 HAVE_STDINT_H=1)
target_link_libraries(kv_sqlcipher PRIVATE OpenSSL::Crypto Threads::Threads m)
