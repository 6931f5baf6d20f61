# Accessible names of the real windows, read through Qt's accessibility interface.
if(TARGET kousuan_windows)
  kousuan_qt_test(a11y_names_test SOURCES a11y_names_test.cpp LIBS kousuan_windows kousuan_gbk)
endif()
