/* A .COM program: one segment, loaded at offset 100h, code first; the data
   without initial values and a 16 KB stack follow the file's image. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array*) }
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    . = ALIGN(16);
    __stack_bottom = .;
    . += 16384;
    __stack_top = .;
    __paragraphs = (__stack_top + 15) / 16; /* memory the program needs */
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
ASSERT(SIZEOF(.init_array) == 0, "no constructors run before main on DOS")
ASSERT(__stack_top <= 0xFFF0, "program, data and stack must fit in one 64 KB segment")
