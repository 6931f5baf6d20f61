# Robustness of the windows: bad input in every box and in the credential setting, and a soak of
# thousands of sheets. The soak's full run is too slow under the sanitizers; a short run of the
# same program runs there instead.
if(TARGET kousuan_windows AND TARGET kousuan_credential AND TARGET kousuan_marks)
  add_library(kousuan_robustness_support STATIC robustness_support.cpp)
  target_link_libraries(kousuan_robustness_support PUBLIC kousuan_windows kousuan_gbk Qt6::Widgets Qt6::Test)

  kousuan_qt_test(robustness_input_test SOURCES robustness_input_test.cpp
    LIBS kousuan_robustness_support kousuan_windows kousuan_credential kousuan_marks)

  kousuan_qt_test(soak_test SOURCES soak_test.cpp
    LIBS kousuan_robustness_support kousuan_windows kousuan_credential kousuan_marks
    LABELS nosanitize)
  get_test_property(soak_test ENVIRONMENT soak_environment)
  set_tests_properties(soak_test PROPERTIES
    ENVIRONMENT "${soak_environment};KOUSUAN_SOAK_CYCLES=2000"
    TIMEOUT 900)
  add_test(NAME soak_short_test COMMAND soak_test)
  set_tests_properties(soak_short_test PROPERTIES
    ENVIRONMENT "${soak_environment};KOUSUAN_SOAK_CYCLES=50"
    LABELS "ui"
    TIMEOUT 300)
endif()
