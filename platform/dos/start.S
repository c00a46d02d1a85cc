// The start of a .COM program: DOS loads it at offset 100h of one segment
// that code, data and stack share, and jumps here.
    .code16
    .section .start, "ax"
    .globl _start
_start:
    cld
    // DOS gives a .COM program the largest free block, which may be smaller
    // than the program's data and stack; word 2 of the PSP is the segment
    // just past that block.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__paragraphs, %ax
    jae 1f
    movw $0x4000, %ax     // the reason on standard error, then exit status 8,
    movw $2, %bx          // DOS's own code for too little memory
    movw $noMemory, %dx
    movw $noMemoryEnd - noMemory, %cx
    int $0x21
    movw $0x4C08, %ax
    int $0x21
1:
    // The program's own stack, of a fixed size above its data. The upper
    // half of ESP must be clear: the compiled code addresses through it.
    movl $__stack_top, %esp
    // DOS does not clear the memory beyond the file.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    // The stack is marked so that a measuring build can tell how deep it went.
    movw $__stack_bottom, %di
    movw $__stack_top, %cx
    subw %di, %cx
    movb $0x5A, %al
    rep stosb
    pushl $0              // argv, argc: the command tail is read from the PSP
    pushl $0
    calll _Z4mainiPPc     // main(int, char**): not special in a freestanding build
    movb $0x4C, %ah       // end with main's result as the exit status
    int $0x21

noMemory:
    .ascii "Not enough memory\r\n"
noMemoryEnd:
