# One static library per source folder; every .cpp of the folder and of its subfolders (the readers'
# folder per format) belongs to it.
function(kv_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  # Headers are listed too, so that AUTOMOC finds Q_OBJECT classes declared in any header.
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(kv_${folder} STATIC ${sources})
  target_include_directories(kv_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()

# One GoogleTest executable per test folder.
function(kv_tests folder lib)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE ${lib} GTest::gtest GTest::gtest_main)
  target_include_directories(${folder}_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${folder}_tests PRIVATE
    KV_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${folder}_tests PROPERTIES AUTOMOC ON)
  add_dependencies(${folder}_tests refdata)
  gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
