# Sound output, sound clock and video decoder of the playback engine.
if(VANTEL_FUZZ)
  return()
endif()

# The interfaces alone (VAudio, VMediaDecoder and the classes' headers).
add_library(av_headers INTERFACE)
target_include_directories(av_headers INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(av_headers INTERFACE platform_core platform_frameslot platform_wave)

# CWaveBox and CE2WMediaSync.
add_library(av_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wavebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediasync.cpp)
target_link_libraries(av_sound PUBLIC av_headers)

vantel_test(av_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/av_sound_test.cpp
  LIBS av_sound
  LABELS av
  TIMEOUT 120
  GUI
  ENV VANTEL_TRACE=1)
