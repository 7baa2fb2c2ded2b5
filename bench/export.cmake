# The MP4 muxer writing 60 s of five 1080p tracks and an MP3 track, against
# the ffmpeg CLI copying the same streams into an MP4 file.
if(TARGET mp4mux)
  set(_mp4tests ${VANTEL_SOURCE_ROOT}/modules_mp4/mp4mux/tests)
  vantel_bench(export_mux_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_mux_bench.cpp ${_mp4tests}/fixtures.cpp ${_mp4tests}/box_walk.cpp
    LIBS mp4mux)
  if(TARGET export_mux_bench)
    target_include_directories(export_mux_bench PRIVATE ${_mp4tests})
    target_compile_definitions(export_mux_bench PRIVATE
      VANTEL_TEST_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/export_mux_bench.work")
  endif()
endif()
