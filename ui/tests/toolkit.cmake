# The window operations with small forms of their own; fatal errors run in a child process.
if(TARGET kousuan_toolkit AND TARGET kousuan_marks)
  kousuan_qt_test(toolkit_test SOURCES toolkit_test.cpp LIBS kousuan_toolkit kousuan_marks kousuan_gbk)
endif()
