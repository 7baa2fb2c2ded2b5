# The player: control, loading, reader and channel threads.
if(VANTEL_FUZZ)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(PLAYER_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)

add_library(e2wplayer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/packetqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framepacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mp3audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2wmediaplayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2wplayer_threads.cpp)
target_include_directories(e2wplayer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(e2wplayer PUBLIC av_headers av_sound recscan storage platform_mmtimer
                      platform_frameslot platform_core PkgConfig::PLAYER_FFMPEG)

vantel_test(player_unit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/player_unit_test.cpp
  LIBS e2wplayer
  LABELS player
  TIMEOUT 300)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../recgen/CMakeLists.txt)
  vantel_test(player_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/player_e2e_test.cpp
    LIBS e2wplayer recgen storage
    LABELS player
    TIMEOUT 600)
endif()

if(TARGET av_video AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/../recgen/CMakeLists.txt)
  vantel_test(player_smoke_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/player_smoke_test.cpp
    LIBS e2wplayer av_video av_sound recgen
    LABELS player
    TIMEOUT 300
    GUI)
endif()
