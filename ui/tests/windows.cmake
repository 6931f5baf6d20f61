if(TARGET kousuan_windows)
  kousuan_qt_test(forms_test SOURCES forms_test.cpp LIBS kousuan_windows kousuan_gbk)
  kousuan_qt_test(flow_test SOURCES flow_test.cpp LIBS kousuan_windows kousuan_gbk)
endif()
