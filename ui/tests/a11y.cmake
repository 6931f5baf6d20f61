# Accessible names of the real windows, read through Qt's accessibility interface.
if(TARGET kousuan_windows)
  kousuan_qt_test(a11y_names_test SOURCES a11y_names_test.cpp LIBS kousuan_windows kousuan_gbk)
endif()
# The naming rule itself, on a small form of the test's own.
if(TARGET kousuan_toolkit AND TARGET kousuan_marks)
  kousuan_qt_test(a11y_rule_test SOURCES a11y_rule_test.cpp LIBS kousuan_toolkit kousuan_marks kousuan_gbk)
endif()
