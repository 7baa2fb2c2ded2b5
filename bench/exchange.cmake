# The export driver on a 60 s five-channel 1080p recording from a card image:
# the byte copy against `debugfs dump`, the re-mux against `ffmpeg -c copy`.
if(TARGET viewer_exchange AND TARGET recgen AND TARGET storage_test_support)
  vantel_bench(exchange_export_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_export_bench.cpp
    LIBS viewer_exchange exchange_test_support)
  if(TARGET exchange_export_bench)
    add_dependencies(exchange_export_bench recgen_cli)
    target_compile_definitions(exchange_export_bench PRIVATE
      VANTEL_TEST_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/exchange_export_bench.work"
      VANTEL_RECGEN_TOOL="$<TARGET_FILE:recgen_cli>")
  endif()
endif()
