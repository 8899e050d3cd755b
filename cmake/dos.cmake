# dos.cmake - the DOS build: VEXA.EXE and the DOS recorder VEXAREC.EXE.
#
# The core (runtime/, gfx/, demo/), the DOS host (hosts/dos/) and the
# headless front end are compiled freestanding for i386 by this machine's
# g++, linked by ld into a flat image (twice, at two bases, to find what
# must be relocated), and appended to the nasm start-up, which makes the MZ
# executable. Two build-machine tools (tools/dos/) run during the build: the
# table of sinl/cosl for the trig tables and the relocation finder.
#
# The test programs FAULT.EXE, KEYS.COM and ERRFILE.COM, the stack probes
# VEXASTK.EXE, RECSTK.EXE and FAULTSTK.EXE and the VCPI builds VEXAVCPI.EXE,
# RECVCPI.EXE and FAULTVCP.EXE are built by the target
# dos_test_programs (tests/dos/run-tests builds it), not by default.

find_program(VEXA_NASM nasm REQUIRED)
find_program(VEXA_LD ld REQUIRED)
find_program(VEXA_OBJCOPY objcopy REQUIRED)

set(VEXA_SRC ${CMAKE_CURRENT_SOURCE_DIR})
set(VEXA_DOS_DIR ${VEXA_SRC}/hosts/dos)
set(VEXA_DOS_GEN ${CMAKE_CURRENT_BINARY_DIR}/dos-gen)
file(MAKE_DIRECTORY ${VEXA_DOS_GEN})

# Build-machine tools.
add_executable(vexa_dos_trig_table ${VEXA_SRC}/tools/dos/gen_trig_table.cpp)
target_link_libraries(vexa_dos_trig_table PRIVATE vexa_config)
add_executable(vexa_dos_relocs ${VEXA_SRC}/tools/dos/make_relocs.cpp)

add_custom_command(
  OUTPUT ${VEXA_DOS_GEN}/dos_trig_table.inc
  COMMAND vexa_dos_trig_table ${VEXA_DOS_GEN}/dos_trig_table.inc
  DEPENDS vexa_dos_trig_table
  COMMENT "Tabulating sinl and cosl for the DOS trig tables")

# The 386's instruction set (so no cmov, no bswap; a 386 with an x87 runs
# it), no SSE, no PIC, no runtime library; frame pointers kept for the
# report's chain of code addresses. Tuned for the 386, where an instruction
# costs about what it is (the Pentium's tuning adds zero extensions and
# moves). -fbuiltin undoes the -fno-builtin of -ffreestanding, so that a
# memcpy or memset of a few bytes is a load and a store, not a call of
# hosts/dos/libc.cpp; the routines there stay for the rest. These and the
# flags of every build (CMakeLists.txt: warnings, -ffp-contract=off
# -fno-fast-math) are all the DOS objects compile with: the DOS build has
# no build type (cmake/options.cmake), whose flags would come first.
set(VEXA_DOS_FLAGS
  -m32 -march=i386 -mtune=i386 -mfpmath=387 -mno-sse -mno-mmx
  -fno-pic -fno-pie -ffreestanding -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
  -O2 -fbuiltin
  -Wno-psabi)  # vector types inside the core: one ABI for the whole image

# The core with the x87's own extended type (the software extended type
# needs 128-bit integers, absent on i386), the DOS host, and the headless
# front end of VEXAREC.
add_library(vexa_dos_common OBJECT ${VEXA_REPORT_SOURCES} ${VEXA_TYPES_SOURCES} ${VEXA_GFX_SOURCES} ${VEXA_DEMO_SOURCES}
  ${VEXA_HOST_DOS_SOURCES} frontends/headless.cpp ${VEXA_DOS_GEN}/dos_trig_table.inc)
# The C routines themselves are built without the builtins: with them the
# compiler would turn their loops into calls of the very routines.
set_source_files_properties(${VEXA_DOS_DIR}/libc.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)
add_library(vexa_dos_main_vexa OBJECT ${VEXA_SRC}/programs/dos/vexa.cpp)
# VEXAREC with the frame digest of its /D, which VEXA.EXE does without.
add_library(vexa_dos_main_record OBJECT ${VEXA_SRC}/programs/dos/vexarec.cpp
  ${VEXA_FRAME_DIGEST_SOURCES})
# FAULT.EXE, a test program: a processor fault must give the report.
add_library(vexa_dos_main_fault OBJECT EXCLUDE_FROM_ALL ${VEXA_SRC}/tests/dos/fault_main.cpp)
foreach(lib vexa_dos_common vexa_dos_main_vexa vexa_dos_main_record vexa_dos_main_fault)
  target_include_directories(${lib} PRIVATE ${VEXA_SRC} ${VEXA_DOS_GEN})
  target_compile_options(${lib} PRIVATE ${VEXA_DOS_FLAGS})
endforeach()

add_custom_command(
  OUTPUT ${VEXA_DOS_GEN}/image_head.o
  COMMAND ${VEXA_NASM} -f elf32 -o ${VEXA_DOS_GEN}/image_head.o ${VEXA_DOS_DIR}/image_head.asm
  DEPENDS ${VEXA_DOS_DIR}/image_head.asm
  COMMENT "Assembling the DOS image head")

# vexa_dos_executable(NAME MAIN_LIBRARY [ALL]): NAME.EXE from the common
# objects and the objects of MAIN_LIBRARY; built by default with ALL.
function(vexa_dos_executable name mainlib)
  set(objs ${VEXA_DOS_GEN}/image_head.o $<TARGET_OBJECTS:vexa_dos_common> $<TARGET_OBJECTS:${mainlib}>)
  set(base ${VEXA_DOS_GEN}/${name})
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE ${base}.elf
    COMMAND ${VEXA_LD} -m elf_i386 -nostdlib -static --no-dynamic-linker -z noexecstack --no-warn-rwx-segments
            -T ${VEXA_DOS_DIR}/image.ld --defsym=IMAGE_BASE=0 -Map=${base}.map -o ${base}.elf ${objs}
    COMMAND ${VEXA_LD} -m elf_i386 -nostdlib -static --no-dynamic-linker -z noexecstack --no-warn-rwx-segments
            -T ${VEXA_DOS_DIR}/image.ld --defsym=IMAGE_BASE=0x10000000 -o ${base}-moved.elf ${objs}
    COMMAND ${VEXA_OBJCOPY} -O binary ${base}.elf ${base}.bin
    COMMAND ${VEXA_OBJCOPY} -O binary ${base}-moved.elf ${base}-moved.bin
    COMMAND vexa_dos_relocs ${base}.bin ${base}-moved.bin ${base}.rel
    COMMAND ${VEXA_NASM} -f bin -DIMAGE=${base}.bin -DRELOCS=${base}.rel
            -o ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE ${VEXA_DOS_DIR}/start.asm
    DEPENDS ${VEXA_DOS_GEN}/image_head.o vexa_dos_common ${mainlib} vexa_dos_relocs
            $<TARGET_OBJECTS:vexa_dos_common> $<TARGET_OBJECTS:${mainlib}>
            ${VEXA_DOS_DIR}/image.ld ${VEXA_DOS_DIR}/start.asm
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${name}.EXE")
  add_custom_target(${name}_exe ${ARGN} DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE)
endfunction()

vexa_dos_executable(VEXA vexa_dos_main_vexa ALL)
vexa_dos_executable(VEXAREC vexa_dos_main_record ALL)
vexa_dos_executable(FAULT vexa_dos_main_fault)

# vexa_dos_com(NAME SOURCE): NAME.COM assembled from tests/dos/SOURCE, and
# the target NAME_com that makes it.
function(vexa_dos_com name source)
  set(com ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${VEXA_NASM} -f bin -o ${com} ${VEXA_SRC}/tests/dos/${source}
    DEPENDS ${VEXA_SRC}/tests/dos/${source}
    COMMENT "Assembling ${name}.COM")
  add_custom_target(${name}_com DEPENDS ${com})
endfunction()

# KEYS.COM: the tests' helper that types a key ahead and shows the video
# mode and the waiting key.
vexa_dos_com(KEYS keys.asm)
# ERRFILE.COM: the tests' helper that runs a program with its standard
# error going to a file.
vexa_dos_com(ERRFILE errfile.asm)

# vexa_dos_variant(NAME VARIANT DEFINE): VARIANT.EXE, the image of NAME.EXE
# with a test build of the start-up (start.asm assembled with -DDEFINE):
# STACK_PROBE writes the deepest use of the image's stack to standard error
# at the exit; FORCE_VCPI enters protected mode through a VCPI server even
# when the processor is in real mode (DOSBox's EMS, ems=true, offers one).
function(vexa_dos_variant name variant define)
  set(base ${VEXA_DOS_GEN}/${name})
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${variant}.EXE
    COMMAND ${VEXA_NASM} -f bin -D${define} -DIMAGE=${base}.bin -DRELOCS=${base}.rel
            -o ${CMAKE_CURRENT_BINARY_DIR}/${variant}.EXE ${VEXA_DOS_DIR}/start.asm
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.EXE ${VEXA_DOS_DIR}/start.asm
    COMMENT "Assembling the test start-up ${variant}.EXE")
  add_custom_target(${variant}_exe DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${variant}.EXE)
  add_dependencies(${variant}_exe ${name}_exe)
endfunction()
vexa_dos_variant(VEXA VEXASTK STACK_PROBE)
vexa_dos_variant(VEXAREC RECSTK STACK_PROBE)
vexa_dos_variant(FAULT FAULTSTK STACK_PROBE)
vexa_dos_variant(VEXA VEXAVCPI FORCE_VCPI)
vexa_dos_variant(VEXAREC RECVCPI FORCE_VCPI)
vexa_dos_variant(FAULT FAULTVCP FORCE_VCPI)

add_custom_target(dos_test_programs DEPENDS FAULT_exe KEYS_com ERRFILE_com VEXASTK_exe RECSTK_exe
  FAULTSTK_exe VEXAVCPI_exe RECVCPI_exe FAULTVCP_exe)

# dos_package: build-dos/VEXA.ZIP and the 1.44 MB floppy image
# build-dos/VEXA.IMG, each holding VEXA.EXE, VEXA.DMO (assets/vexa.dmo) and
# README.TXT (programs/dos/README.TXT with CR LF line ends); zip, mkfs.fat
# (dosfstools) and mcopy (mtools) make them. Not built by default;
# tests/dos/run-tests builds it.
find_program(VEXA_ZIP zip)
find_program(VEXA_MKFS_FAT mkfs.fat PATHS /sbin /usr/sbin)
find_program(VEXA_MCOPY mcopy)
set(VEXA_PACKAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/package)
configure_file(${VEXA_SRC}/programs/dos/README.TXT ${VEXA_DOS_GEN}/README.TXT @ONLY
  NEWLINE_STYLE CRLF)
set(VEXA_PACKAGE_FILES ${VEXA_PACKAGE_DIR}/VEXA.EXE ${VEXA_PACKAGE_DIR}/VEXA.DMO
  ${VEXA_PACKAGE_DIR}/README.TXT)
if(VEXA_ZIP AND VEXA_MKFS_FAT AND VEXA_MCOPY)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/VEXA.ZIP ${CMAKE_CURRENT_BINARY_DIR}/VEXA.IMG
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEXA_PACKAGE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/VEXA.ZIP
            ${CMAKE_CURRENT_BINARY_DIR}/VEXA.IMG
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXA_PACKAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/VEXA.EXE ${VEXA_PACKAGE_DIR}/VEXA.EXE
    COMMAND ${CMAKE_COMMAND} -E copy ${VEXA_SRC}/assets/vexa.dmo ${VEXA_PACKAGE_DIR}/VEXA.DMO
    COMMAND ${CMAKE_COMMAND} -E copy ${VEXA_DOS_GEN}/README.TXT ${VEXA_PACKAGE_DIR}/README.TXT
    COMMAND ${VEXA_ZIP} -q -j -X -9 ${CMAKE_CURRENT_BINARY_DIR}/VEXA.ZIP ${VEXA_PACKAGE_FILES}
    COMMAND ${VEXA_MKFS_FAT} -C -n VEXA -i 56455841 ${CMAKE_CURRENT_BINARY_DIR}/VEXA.IMG 1440 > /dev/null
    COMMAND ${CMAKE_COMMAND} -E env MTOOLS_SKIP_CHECK=1 ${VEXA_MCOPY} -i ${CMAKE_CURRENT_BINARY_DIR}/VEXA.IMG
            ${VEXA_PACKAGE_FILES} ::/
    DEPENDS VEXA_exe ${CMAKE_CURRENT_BINARY_DIR}/VEXA.EXE ${VEXA_SRC}/assets/vexa.dmo
            ${VEXA_DOS_GEN}/README.TXT
    COMMENT "Packing VEXA.ZIP and the floppy image VEXA.IMG")
  add_custom_target(dos_package DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/VEXA.ZIP
    ${CMAKE_CURRENT_BINARY_DIR}/VEXA.IMG)
else()
  add_custom_target(dos_package
    COMMAND ${CMAKE_COMMAND} -E echo "dos_package needs zip, mkfs.fat (dosfstools) and mcopy (mtools)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
