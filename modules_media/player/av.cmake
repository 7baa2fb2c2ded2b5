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
target_link_libraries(av_sound PUBLIC av_headers OrbLib)

vantel_test(av_sound_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/av_sound_test.cpp
  LIBS av_sound
  LABELS av
  TIMEOUT 120
  GUI
  ENV VANTEL_TRACE=1)

# CDecoder: FFmpeg decoding and scaling, OpenCV flips, drawing through OrbWndTools.
if(TARGET OrbLib AND TARGET OrbWndTools)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(AV_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  find_path(AV_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  find_library(AV_OPENCV_CORE opencv_core REQUIRED)
  find_library(AV_OPENCV_IMGPROC opencv_imgproc REQUIRED)

  add_library(av_video STATIC ${CMAKE_CURRENT_LIST_DIR}/decoder.cpp
              ${CMAKE_CURRENT_LIST_DIR}/platefilter.cpp)
  target_include_directories(av_video SYSTEM PRIVATE ${AV_OPENCV_INCLUDE})
  target_link_libraries(av_video
    PUBLIC av_headers OrbLib OrbWndTools
    PRIVATE PkgConfig::AV_FFMPEG ${AV_OPENCV_IMGPROC} ${AV_OPENCV_CORE})

  vantel_test(av_video_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/av_video_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/av_h264_fixture.cpp
    LIBS av_video
    LABELS av
    TIMEOUT 300
    ENV VANTEL_TRACE=1)
endif()

if(TARGET av_video)
  vantel_test(av_plate_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/av_plate_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/av_h264_fixture.cpp
    LIBS av_video orblib_opencv
    LABELS plate
    TIMEOUT 300)
endif()
