# Image processing: the 2-D FFT and the SVD against OpenCV on the same data.
vantel_bench(imageproc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageproc_bench.cpp
  LIBS OrbLib orblib_opencv)
