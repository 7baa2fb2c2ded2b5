# Widget repaints over the main background and one magnifier tick (needs an
# X display: run under xvfb-run).
if(TARGET viewer_widgets)
  vantel_bench(widgets_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/widgets_bench.cpp
    LIBS viewer_widgets)
endif()
