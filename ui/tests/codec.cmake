kousuan_qt_test(gbk_codec_test SOURCES gbk_codec_test.cpp LIBS kousuan_gbk)
