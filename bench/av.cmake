# Decoding and scaling five full-HD channels through CDecoder against the ffmpeg CLI.
if(TARGET av_video)
  vantel_bench(av_decode_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/av_decode_bench.cpp
            ${VANTEL_SOURCE_ROOT}/modules_media/player/tests/av_h264_fixture.cpp
    LIBS av_video)
  if(TARGET av_decode_bench)
    target_include_directories(av_decode_bench PRIVATE ${VANTEL_SOURCE_ROOT}/modules_media/player/tests)
    target_compile_definitions(av_decode_bench PRIVATE
      VANTEL_TEST_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/av_decode_bench.work")
  endif()
endif()
