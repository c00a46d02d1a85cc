// The resident part of BREAKKEY: an INT 16h handler and its variables. It is
// linked first after the start-up code, so that everything up to
// breakKeyEnd is all that has to stay in memory. In a .COM program CS
// addresses the data too, so the handler reaches its variables through it.
    .code16
    .text

    // INT 16h. Counts the calls of function 01h (check for a keystroke); on
    // the one that empties breakCallsLeft it acts as the BIOS keyboard
    // interrupt does for Ctrl-Break, then every call goes on to the old
    // handler as if this one were not there.
    .globl onKeyboard
onKeyboard:
    pushfw                      // the caller's flags go on unchanged
    cmpb $0x01, %ah
    jne chain
    cmpw $0, %cs:breakCallsLeft // 0: already triggered, or never armed
    je chain
    decw %cs:breakCallsLeft
    jnz chain
    pushw %ax
    pushw %cx
    pushw %ds
    // The keys typed before the break are gone: head = tail.
    movw $0x40, %ax
    movw %ax, %ds
    cli
    movw 0x1C, %ax
    movw %ax, 0x1A
    // The 0000h keystroke that stands for the break, stored by the old
    // handler (function 05h), which knows the buffer's bounds.
    movw $0x0500, %ax
    xorw %cx, %cx
    pushfw
    lcallw *%cs:oldKeyboard
    int $0x1B
    popw %ds
    popw %cx
    popw %ax
chain:
    popfw
    ljmpw *%cs:oldKeyboard

    .globl oldKeyboard
oldKeyboard:
    .word 0, 0                  // offset, segment
    .globl breakCallsLeft
breakCallsLeft:
    .word 0
    .globl breakKeyEnd
breakKeyEnd:
