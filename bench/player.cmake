# The player engine playing a 60 s five-channel 1080p recording in real time,
# with stand-in outputs and with the real decoder and sound output; and the
# picture-to-sound offset of a 20 s one, quiet and with every core busy.
if(TARGET e2wplayer AND TARGET recgen AND TARGET av_video AND TARGET av_sound)
  vantel_bench(player_play_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_play_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/player_offset_bench.cpp
    LIBS e2wplayer recgen av_video av_sound)
  # The CPU of a five-channel recording with the fifth window hidden against
  # the same four channels alone.
  vantel_bench(player_fifth_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_fifth_bench.cpp
    LIBS e2wplayer recgen av_video av_sound)
endif()
# Seeks while playing with key frames 1, 10 and 20 s apart, from a folder and
# from a card image: the time to every channel's first picture.
if(TARGET e2wplayer AND TARGET recgen AND TARGET av_video AND TARGET av_sound)
  vantel_bench(player_seek_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_seek_bench.cpp
    LIBS e2wplayer recgen av_video av_sound)
endif()
