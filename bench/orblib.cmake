# OrbLib: converting copies and JPEG round trips against OpenCV doing the same.
vantel_bench(orblib_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/orblib_bench.cpp
  LIBS OrbLib orblib_opencv)
