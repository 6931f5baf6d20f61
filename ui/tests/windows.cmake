if(TARGET kousuan_windows)
  kousuan_qt_test(forms_test SOURCES forms_test.cpp LIBS kousuan_windows kousuan_gbk)
endif()
