# The real windows on a screen of twice the pixel density.
if(TARGET kousuan_windows AND TARGET kousuan_marks)
  kousuan_qt_test(hidpi_windows_test SOURCES hidpi_windows_test.cpp LIBS kousuan_windows kousuan_marks kousuan_gbk)
  set_property(TEST hidpi_windows_test APPEND PROPERTY ENVIRONMENT "QT_SCALE_FACTOR=2")
endif()
