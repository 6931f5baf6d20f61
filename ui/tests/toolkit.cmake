# The window operations with small forms of their own; fatal errors run in a child process.
if(TARGET kousuan_toolkit AND TARGET kousuan_marks)
  kousuan_qt_test(toolkit_test SOURCES toolkit_test.cpp LIBS kousuan_toolkit kousuan_marks kousuan_gbk)
  # The same suite on a screen of twice the pixel density: pictures are rendered at device pixels.
  add_test(NAME toolkit_test_hidpi COMMAND toolkit_test)
  set_tests_properties(toolkit_test_hidpi PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/toolkit_test_hidpi-config"
    LABELS "ui" TIMEOUT 300)
endif()
