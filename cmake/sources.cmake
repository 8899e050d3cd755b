# sources.cmake - the source files of every library and program, by folder.
# The host, WebAssembly and DOS builds take their files from these lists.

# The core, by layer: the run-time error report, the value types (the 80-bit
# extended type and its software twin, the short string), the graphics
# library, the demo.
set(VEXA_REPORT_SOURCES core/report/runtime_error.cpp)
set(VEXA_TYPES_SOURCES core/types/extended.cpp)
set(VEXA_SOFT_EXTENDED_SOURCES core/types/soft_extended.cpp core/types/trig_portable.cpp)
set(VEXA_GFX_SOURCES
  core/gfx/draw.cpp core/gfx/framebuffer.cpp core/gfx/raster.cpp core/gfx/text.cpp
  core/gfx/vertex.cpp core/gfx/vertex_rotation.cpp)
set(VEXA_DEMO_SOURCES
  core/demo/captions.cpp core/demo/depth_sort.cpp core/demo/face_pass.cpp
  core/demo/main_routine.cpp core/demo/model.cpp core/demo/smooth.cpp)

# The emulated PC of the hosted builds, the front-end interface and the
# recorders' virtual clock.
set(VEXA_PC_SOURCES
  pc/frontend.cpp pc/rom_font.cpp pc/services.cpp pc/vga.cpp pc/virtual_clock.cpp)
# The hosts: each its own folder; hosts/host.cpp is what they share.
set(VEXA_HOST_POSIX_SOURCES
  hosts/host.cpp hosts/posix/clock.cpp hosts/posix/files.cpp hosts/posix/system.cpp)
set(VEXA_HOST_WASM_SOURCES
  hosts/host.cpp hosts/posix/clock.cpp hosts/posix/files.cpp hosts/wasm/system.cpp)
# Windows: its own start-up, files and clock, and the trig tables' sinl and
# cosl of DOS's table (the C library's fsin and fcos differ from the other
# builds' sinl and cosl).
set(VEXA_HOST_WINDOWS_SOURCES
  hosts/host.cpp hosts/dos/trig.cpp hosts/windows/clock.cpp hosts/windows/files.cpp
  hosts/windows/system.cpp)
set(VEXA_HOST_DOS_SOURCES
  pc/frontend.cpp pc/virtual_clock.cpp hosts/host.cpp hosts/dos/libc.cpp hosts/dos/services.cpp
  hosts/dos/system.cpp hosts/dos/trig.cpp)
# The front ends; the window and the terminal hand screen memory to a
# thread of their own through handoff.cpp. The terminal's chafa picture,
# frontends/terminal_chafa.cpp, is added by CMakeLists.txt where chafa is
# found.
set(VEXA_FRONTENDS_SOURCES
  frontends/choice.cpp frontends/handoff.cpp frontends/handoff_thread.cpp frontends/headless.cpp
  frontends/null.cpp frontends/paced.cpp frontends/terminal.cpp frontends/terminal_cells.cpp
  frontends/terminal_query.cpp frontends/terminal_tty.cpp frontends/window.cpp
  frontends/window_keys.cpp frontends/window_systems.cpp)
# Windows: the headless, null, paced and window front ends, and the
# terminal on the Windows console (terminal_console_windows.cpp, half
# blocks through terminal_cells.cpp).
set(VEXA_FRONTENDS_WINDOWS_SOURCES
  frontends/choice.cpp frontends/handoff.cpp frontends/handoff_thread_windows.cpp
  frontends/headless.cpp frontends/null.cpp frontends/paced.cpp frontends/terminal_cells.cpp
  frontends/terminal_console_windows.cpp
  frontends/window.cpp frontends/window_keys.cpp frontends/window_systems_windows.cpp)

# The recorder's files: a sink for each format (record/sink.h: raw, PNG,
# GIF, video, the frame digest), over the writers: PNG through libpng and GIF through giflib;
# in WebAssembly a stored PNG and a GIF encoder of our own behind giflib's
# names. Both write through output_file.cpp, whose files every ending of the
# process leaves readable. The video writer is video_writer.cpp with
# libavformat, else video_writer_none.cpp (CMakeLists.txt chooses). The
# frame digest and its SHA-256 are freestanding: the DOS build takes
# VEXA_FRAME_DIGEST_SOURCES too.
set(VEXA_FRAME_DIGEST_SOURCES record/frame_digest.cpp record/sha256.cpp)
set(VEXA_RECORD_SINKS_SOURCES
  record/sink.cpp record/raw_sink.cpp record/png_sink.cpp record/gif_sink.cpp
  record/video_sink.cpp record/digest_sink.cpp ${VEXA_FRAME_DIGEST_SOURCES})
set(VEXA_RECORD_SOURCES
  ${VEXA_RECORD_SINKS_SOURCES} record/gif_delay.cpp record/gif_writer.cpp record/output_file.cpp
  record/recording_file.cpp record/picture_size.cpp record/png_writer.cpp)
# Windows: the files through Win32 handles (output_file_windows.cpp), no
# video.
set(VEXA_RECORD_WINDOWS_SOURCES
  ${VEXA_RECORD_SINKS_SOURCES} record/gif_delay.cpp record/gif_writer.cpp
  record/output_file_windows.cpp record/recording_file.cpp record/picture_size.cpp
  record/png_writer.cpp
  record/video_name.cpp record/video_writer_none.cpp)
set(VEXA_RECORD_WASM_SOURCES
  ${VEXA_RECORD_SINKS_SOURCES} record/gif_delay.cpp record/gif_writer.cpp
  record/gif_subset/gif_encoder.cpp record/output_file.cpp record/recording_file.cpp
  record/picture_size.cpp
  record/png_writer_stored.cpp record/video_name.cpp record/video_writer_none.cpp)
