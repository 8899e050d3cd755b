/* image.ld - the flat program image: header first, then code, data and the
   zeroed bss and stack. Linked twice, at 0 and at another base, to find the
   words the start-up must relocate. */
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
    . += 0x40000;
    __stack_top = .;
    __image_end = . - IMAGE_BASE;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) }
}
