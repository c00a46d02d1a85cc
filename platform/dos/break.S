// The interrupt handlers of a run. In a .COM program CS addresses the data
// too, so a handler reaches the program's variables through it.
    .code16
    .text

    // INT 1Bh, called by the BIOS when Ctrl-Break is pressed: noted, and
    // acted on at the next console write or key take.
    .globl onCtrlBreak
onCtrlBreak:
    movb $1, %cs:breakPending
    iret

    // INT 23h, called by DOS when it notices a break during its own input or
    // output: the run ends at once.
    .globl onDosBreak
onDosBreak:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    calll breakByDos

    // INT 24h, called by DOS on a disk or device error: the call fails and
    // its error is reported like any failed write, instead of DOS asking
    // whether to abort, which would end the run with its handlers still in
    // place.
    .globl onCriticalError
onCriticalError:
    movb $3, %al
    iret
