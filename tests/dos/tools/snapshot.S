// The resident part of SNAPSHOT: an INT 16h handler, its variables and the
// copy of the screen. It is linked first after the start-up code, so that
// everything up to snapshotCells, plus room for the cells, is all that has
// to stay in memory; the cells overlay the transient code, which is gone by
// the time they are taken. CS addresses the variables, as in any .COM.
    .code16
    .text

    CAPACITY = 132 * 60         // the largest text screen a VGA BIOS offers

    // INT 16h. The call of function 01h that empties snapshotCallsLeft copies
    // the screen first; every call of the BIOS goes on to the old handler as
    // if this one were not there. AX E553h BX 534Eh asks where the copy lies.
    .globl onKeyboard
onKeyboard:
    pushfw                      // the caller's flags go on unchanged
    cmpw $0xE553, %ax
    jne 1f
    cmpw $0x534E, %bx
    jne 1f
    popfw
    movw %cs, %ax
    movw $snapshot, %dx
    movw $0x4F4B, %bx           // "found": a BIOS leaves BX as it was
    iretw
1:  cmpb $0x01, %ah
    jne chain
    cmpw $0, %cs:snapshotCallsLeft // 0: already taken, or never armed
    je chain
    decw %cs:snapshotCallsLeft
    jnz chain
    pushaw
    pushw %ds
    pushw %es
    movb $0x0F, %ah             // AL mode, AH columns, BH page
    int $0x10
    movw %ax, %cs:snapshot + 3  // mode, columns
    movb $0x03, %ah             // the cursor of that page: DH row, DL column
    int $0x10
    movw %dx, %cs:snapshot + 1  // column, row
    movw $0x40, %ax
    movw %ax, %ds
    movzbw 0x84, %ax            // rows less one; 0 where the BIOS keeps none
    movb %al, %cs:snapshot + 5
    incw %ax
    movzbw %cs:snapshot + 4, %cx
    mulw %cx
    movb $2, %cs:snapshot       // 2: too large to keep
    cmpw $CAPACITY, %ax
    ja 2f
    movw %ax, %cx
    movw 0x4E, %si              // the page's start
    movw $0xB800, %ax
    cmpb $7, %cs:snapshot + 3
    jne 3f
    movb $0xB0, %ah
3:  movw %ax, %ds
    pushw %cs
    popw %es
    movw $snapshotCells, %di
    cld
4:  lodsw                       // the characters only
    stosb
    loop 4b
    movb $1, %cs:snapshot       // 1: taken
2:  popw %es
    popw %ds
    popaw
chain:
    popfw
    ljmpw *%cs:oldKeyboard

    .globl oldKeyboard
oldKeyboard:
    .word 0, 0                  // offset, segment
    .globl snapshotCallsLeft
snapshotCallsLeft:
    .word 0
    // State (0 none yet, 1 taken, 2 too large), cursor column and row, mode,
    // columns, rows less one; the characters follow, a byte a cell.
    .globl snapshot
snapshot:
    .byte 0, 0, 0, 0, 0, 0
    .globl snapshotCells
snapshotCells:
    .globl snapshotEnd
    snapshotEnd = snapshotCells + CAPACITY
