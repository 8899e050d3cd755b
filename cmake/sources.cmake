# sources.cmake - the source files of every library and program, by folder.
# The host, WebAssembly and DOS builds take their files from these lists.

# The core: the run-time error report, the graphics library, the demo.
set(VEXA_REPORT_SOURCES runtime/runtime_error.cpp)
set(VEXA_GFX_SOURCES
  gfx/extended.cpp gfx/framebuffer.cpp gfx/raster.cpp gfx/text.cpp gfx/vertex.cpp)
set(VEXA_SOFT_EXTENDED_SOURCES gfx/soft/soft_extended.cpp gfx/soft/trig_portable.cpp)
set(VEXA_DEMO_SOURCES
  demo/captions.cpp demo/depth_sort.cpp demo/face_pass.cpp demo/main_routine.cpp
  demo/model.cpp demo/smooth.cpp)

# The emulated PC of the hosted builds, and the front-end interface.
set(VEXA_PC_SOURCES
  platform/frontend.cpp platform/pc/rom_font.cpp platform/pc/services.cpp platform/pc/vga.cpp)
# The hosts.
set(VEXA_HOST_POSIX_SOURCES
  platform/host.cpp platform/posix/clock.cpp platform/posix/files.cpp platform/posix/system.cpp)
set(VEXA_HOST_WASM_SOURCES
  platform/host.cpp platform/posix/clock.cpp platform/posix/files.cpp platform/wasm/system.cpp)
set(VEXA_HOST_DOS_SOURCES
  platform/frontend.cpp platform/host.cpp platform/dos/libc.cpp platform/dos/services.cpp
  platform/dos/system.cpp platform/dos/trig.cpp)
# The front ends.
set(VEXA_FRONTENDS_SOURCES
  platform/frontends/headless.cpp platform/frontends/null.cpp platform/frontends/paced.cpp
  platform/frontends/terminal.cpp platform/frontends/window.cpp)

# The recorder's picture files: PNG through libpng and GIF through giflib;
# in WebAssembly a stored PNG and a GIF encoder of our own behind giflib's
# names. Both write through output_file.cpp, whose files every ending of the
# process leaves readable. The video writer is video_writer.cpp with
# libavformat, else video_writer_none.cpp (CMakeLists.txt chooses).
set(VEXA_RECORD_SOURCES
  record/gif_delay.cpp record/gif_writer.cpp record/output_file.cpp record/picture_size.cpp
  record/png_writer.cpp)
set(VEXA_RECORD_WASM_SOURCES
  record/gif_delay.cpp record/gif_writer.cpp record/gif_subset/gif_encoder.cpp
  record/output_file.cpp record/picture_size.cpp record/png_writer_stored.cpp
  record/video_name.cpp record/video_writer_none.cpp)
