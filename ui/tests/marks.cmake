if(TARGET kousuan_marks)
  kousuan_qt_test(marks_test SOURCES marks_test.cpp LIBS kousuan_marks)
endif()
