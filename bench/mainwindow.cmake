# The main window playing a four-channel 1080p30 recording in full screen.
# Run it on a 1920 x 1080 display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bin/mainwindow_fullscreen_bench
if(TARGET viewer_dialog AND TARGET recgen)
  vantel_bench(mainwindow_fullscreen_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainwindow_fullscreen_bench.cpp
    LIBS viewer_dialog recgen)
endif()
