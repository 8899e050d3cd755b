; image_head.asm - the head of the flat program image: the header the
; start-up reads, and the entry, which clears the bss, loads the x87 control
; word (64-bit precision, round to nearest, exceptions masked: the core
; checks its faults itself), runs the constructors and calls DosMain.
;
; The start-up jumps here with EAX = the address of its services and ESP at
; the top of the image's stack, interrupts enabled.

bits 32

extern DosMain
extern DosFault
extern DosBreak
extern __bss_start
extern __bss_end
extern __image_file_end
extern __image_end
extern __stack_top
extern __stack_bottom
extern __init_array_start
extern __init_array_end

section .header progbits alloc noexec nowrite align=4
        dd 0x41584556               ; "VEXA"
        dd image_entry
        dd DosFault
        dd DosBreak
        dd __image_file_end
        dd __image_end
        dd __stack_top
        dd __stack_bottom

section .text.entry progbits alloc exec nowrite align=16
global image_entry
image_entry:
        cld
        mov ebx, eax
        mov edi, __bss_start
        mov ecx, __bss_end
        sub ecx, edi
        shr ecx, 2
        xor eax, eax
        rep stosd
        fninit
        fldcw [control_word]
        mov esi, __init_array_start
.ctor:  cmp esi, __init_array_end
        jae .run
        call [esi]
        add esi, 4
        jmp .ctor
.run:   xor ebp, ebp                ; the end of the frame chain
        push ebx
        call DosMain
.halt:  hlt
        jmp .halt

section .rodata
control_word:
        dw 0x037F                   ; 64-bit precision, nearest, all masked
