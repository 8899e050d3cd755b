/* image.ld - the flat program image: header first, then code, data, the
   zeroed bss and the stack. Linked twice, at 0 and at another base, to find
   the words the start-up must relocate; the link at 0 writes the map
   (dos-gen/NAME.map), in which the report's code addresses are found. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(image_entry)

SECTIONS
{
    . = IMAGE_BASE;
    .header : { KEEP(*(.header)) }
    .text : { *(.text.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    . = ALIGN(16);
    __image_file_end = . - IMAGE_BASE;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    . = ALIGN(16);
    /* The stack: 16 KB. The deepest use the stack probes measure
       (tests/dos/run-tests) is about 1.6 KB: the frame loop, the reports
       of the loader, of a processor fault and of the break key. */
    __stack_bottom = .;
    . += 0x4000;
    __stack_top = .;
    __image_end = . - IMAGE_BASE;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) }
}
