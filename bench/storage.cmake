# Reading a long recording from a card image through the card manager,
# against debugfs and a plain cat of the image.
vantel_bench(storage_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_read_bench.cpp
  LIBS storage platform_core)
