# The recordings list of a card of 10 000 recordings on the main window: the
# card's arrival (scan, normal recordings) and the switch to all recordings,
# by phase, against debugfs listing the same folders. The card image is made
# on the first run and kept in the work folder. Needs a display; build with
# -DVANTEL_TESTS=ON (the card-image helpers) and measure a Release build:
#   cmake --build build/rel --target listing_bench
#   xvfb-run -a -s "-screen 0 1280x1024x24" build/rel/bin/listing_bench
if(TARGET viewer_dialog AND TARGET storage_test_support)
  vantel_bench(listing_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/listing_bench.cpp
    LIBS viewer_dialog storage_test_support)
endif()
