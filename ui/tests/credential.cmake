if(TARGET kousuan_credential AND EXISTS ${CMAKE_SOURCE_DIR}/tools/passwd/CMakeLists.txt)
  kousuan_qt_test(credential_test SOURCES credential_test.cpp LIBS kousuan_credential kousuan_gbk)
  # The suite also runs the credential tool (added later, from tools/).
  target_compile_definitions(credential_test PRIVATE KOUSUAN_PASSWD_PATH="$<TARGET_FILE:kousuan-passwd>")
  add_dependencies(credential_test kousuan-passwd)
endif()
