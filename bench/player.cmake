# The player engine playing a 60 s five-channel 1080p recording in real time.
if(TARGET e2wplayer AND TARGET recgen)
  vantel_bench(player_play_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_play_bench.cpp
    LIBS e2wplayer recgen)
  if(TARGET player_play_bench)
    target_compile_definitions(player_play_bench PRIVATE
      VANTEL_BENCH_WORKDIR="${CMAKE_CURRENT_BINARY_DIR}/player_play_bench.work")
  endif()
endif()
