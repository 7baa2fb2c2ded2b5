# The viewer program's start on the small demo card, to its first frame on
# screen: start to main window shown, to the list filled (the card watch's
# first tick), and from Space to the first frame painted. Needs a display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bin/vantel_bench
if(TARGET viewer_e2e_drive AND TARGET vantel AND TARGET recgen_cli)
  vantel_bench(vantel_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
    LIBS viewer_e2e_drive platform_ui)
  if(TARGET vantel_bench)
    add_dependencies(vantel_bench vantel recgen_cli)
    target_compile_definitions(vantel_bench PRIVATE
      VANTEL_BIN="$<TARGET_FILE:vantel>" RECGEN_BIN="$<TARGET_FILE:recgen_cli>")
  endif()
endif()
