# Scanner throughput over a 200 MB recording built from generated media.
vantel_bench(scanner_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner_bench.cpp
  LIBS recscan recgen)
