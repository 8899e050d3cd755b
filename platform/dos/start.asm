; start.asm - the DOS start-up: an MZ executable whose real-mode stub takes
; extended memory through XMS, enables the A20 line, switches the processor
; to 32-bit protected mode with flat segments, copies the flat program image
; (appended to this file) to extended memory, relocates it and jumps to it.
;
; While the image runs, this stub stays in conventional memory and serves it:
;   - RealInt: a BIOS or DOS call made in real mode with the given registers;
;   - hardware interrupts that arrive in protected mode are passed to their
;     real-mode handlers (the BIOS timer, keyboard and so on);
;   - processor faults go to the image's fault handler (error 216);
;   - Ctrl-Break (INT 1Bh from the BIOS keyboard handler) sets a flag that
;     the next interrupt turns into a call of the image's break handler
;     (flag 0: armed, 1: pressed, 2: ignored; the image arms it once its
;     services are set up, and it is 2 again while the report is made);
;   - Exit: back to real mode for good, memory and vectors given back, and
;     INT 21h AH=4Ch with the exit status.
;
; In virtual-8086 mode (under EMM386, QEMM and the like) the switches go
; through a VCPI server (INT 67h AX=DE00h..DE0Ch): the stub's own page
; directory holds the server's page table 0 (the first megabyte as the
; virtual machine sees it) and a page table that maps the image's extended
; memory, from XMS, at linear 400000h; the GDT holds the server's three
; descriptors and a task state segment. Protected mode is entered with
; INT 67h AX=DE0Ch from the virtual machine and left with a far call of the
; server's entry (AX=DE0Ch), which returns to the virtual machine; RealInt,
; the IRQs passed down and the exit take those two ways in place of the
; raw switches. The image runs the same either way.
;
; The start-up refuses to run, with a one-line message on standard error
; and exit status 255, on a processor before the 386 (the checks up to
; that one are 8086 code), without an x87, without a VGA or MCGA, in
; virtual-8086 mode without a VCPI server (naming a Windows DOS box or a
; DPMI host when it finds one), with the interrupt controllers moved from
; 08h and 70h, without an XMS driver, when the A20 line cannot be enabled
; and with too little extended or conventional memory.
;
; Memory: the load module (this stub, the image and its relocation table)
; is followed by the stack segment from the MZ header: the protected-mode
; interrupt table (2 KB), the real-mode stack (8 KB) and the transfer buffer
; for DOS calls (32 KB). The VCPI path takes 16 KB more from DOS for the
; page directory and the two page tables.
;
; Build: nasm -f bin -DIMAGE=image.bin -DRELOCS=relocs.bin -o X.EXE start.asm
;
; With -DFORCE_VCPI (a test build) the VCPI path is taken in real mode too,
; when a VCPI server answers (DOSBox's EMS with ems=true), and without one
; the start-up refuses as in virtual-8086 mode.
;
; With -DSTACK_PROBE (a test build) the image's stack is filled with a
; pattern before the image starts, and the exit writes "stack: N of M bytes
; used" to standard error: N the bytes below the stack top that lost the
; pattern, M the stack's size.

%ifndef IMAGE
%error "IMAGE (the flat program image) must be defined"
%endif
%ifndef RELOCS
%error "RELOCS (the image's relocation table) must be defined"
%endif
%defstr IMAGE_FILE IMAGE
%defstr RELOCS_FILE RELOCS

SEL_FLAT_CODE   equ 0x08
SEL_FLAT_DATA   equ 0x10
SEL_STUB_CODE   equ 0x18        ; 32-bit code, base = load segment
SEL_STUB_DATA   equ 0x20        ; 32-bit data, base = load segment
SEL_CODE16      equ 0x28        ; 16-bit code, base = load segment
SEL_DATA16      equ 0x30        ; 16-bit data, base = load segment
SEL_STACK16     equ 0x38        ; 16-bit data, base = stack segment
SEL_VCPI_CODE   equ 0x40        ; the VCPI server's three descriptors
SEL_TSS         equ 0x58        ; task state segment (VCPI only)

VCPI_IMAGE_BASE equ 0x00400000  ; the image's linear address with VCPI

IDT_BYTES       equ 256 * 8
RM_STACK_TOP    equ IDT_BYTES + 8192
XFER_OFFSET     equ RM_STACK_TOP            ; paragraph aligned
XFER_BYTES      equ 32768
EXTRA_PARAS     equ (XFER_OFFSET + XFER_BYTES) / 16 + 1

; Image header fields (see image_head.asm).
HDR_MAGIC       equ 0
HDR_ENTRY       equ 4
HDR_FAULT       equ 8
HDR_BREAK       equ 12
HDR_FILE_END    equ 16
HDR_IMAGE_END   equ 20
HDR_STACK_TOP   equ 24
HDR_STACK_BOTTOM equ 28

STACK_PATTERN   equ 0x4B415453      ; "STAK"

%define MODULE_SIZE (file_end - stub_base)

; ---------------------------------------------------------------------------
; MZ header
section mzheader start=0
        db 'MZ'
        dw (MODULE_SIZE + 32) % 512                 ; bytes in the last page
        dw (MODULE_SIZE + 32 + 511) / 512           ; pages
        dw 0                                        ; relocations
        dw 2                                        ; header paragraphs
        dw EXTRA_PARAS                              ; minimum extra paragraphs
        dw EXTRA_PARAS                              ; maximum extra paragraphs
        dw (MODULE_SIZE + 15) / 16                  ; SS (relative)
        dw RM_STACK_TOP                             ; SP
        dw 0                                        ; checksum
        dw rm_start - stub_base                     ; IP
        dw 0                                        ; CS (relative)
        dw 0x1C                                     ; relocation table offset
        dw 0                                        ; overlay
        times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------
section stub start=32 vstart=0
stub_base:

; Entry in real mode. DS = ES = PSP, CS = load segment, SS:SP = stack.
bits 16
cpu 8086                            ; up to the 386 check
rm_start:
        xor ax, ax                  ; clear FLAGS (NT left set breaks IRETD)
        push ax
        popf
        cld
        mov ax, cs
        mov ds, ax
        mov [psp_seg], es
        mov [load_seg], ax
        mov [stack_seg], ss

        ; Needs a 386: FLAGS bits 12..14 stick only from the 386 on (an 8086
        ; keeps bit 15 set, a 286 in real mode keeps bits 12..15 clear).
        pushf
        pop ax
        test ax, 0x8000
        jnz .no_386
        mov ax, 0x7000
        push ax
        popf
        pushf
        pop ax
        xor cx, cx
        push cx
        popf
        test ax, 0x7000
        jnz .is_386
.no_386:
        mov dx, msg_386
        jmp rm_fail_early
cpu 386
.is_386:
        push dword 0                ; all of EFLAGS clear
        popfd
        ; Needs an x87: after FNINIT its status word reads 0.
        fninit
        mov word [fpu_status], 0x5A5A
        fnstsw [fpu_status]
        cmp word [fpu_status], 0
        je .has_fpu
        mov dx, msg_fpu
        jmp rm_fail_early
.has_fpu:
        ; Needs a VGA or an MCGA (mode 13h, the DAC): the BIOS's display
        ; combination (INT 10h AX=1A00h) answers AL=1Ah with the active
        ; display in BL: 07h/08h a VGA, 0Bh/0Ch an MCGA. An EGA, CGA,
        ; Hercules or Tandy BIOS leaves AL alone.
        mov ax, 0x1A00
        int 0x10
        cmp al, 0x1A
        jne .no_vga
        cmp bl, 0x07
        je .has_vga
        cmp bl, 0x08
        je .has_vga
        cmp bl, 0x0B
        je .has_vga
        cmp bl, 0x0C
        je .has_vga
.no_vga:
        mov dx, msg_vga
        jmp rm_fail_early
.has_vga:
        ; In real mode the processor is switched to protected mode directly;
        ; in virtual-8086 mode (EMM386, QEMM) only through a VCPI server.
        smsw ax
        test al, 1
        jnz .v86
%ifdef FORCE_VCPI
        call vcpi_detect
        jnc .vcpi
        mov dx, msg_no_vcpi
        jmp rm_fail
%endif
        jmp .xms
.v86:   call vcpi_detect
        jnc .vcpi
        ; No VCPI: name what runs the virtual machine. INT 2Fh AX=1600h
        ; leaves AL 00h or 80h unless Windows runs in enhanced mode.
        mov ax, 0x1600
        int 0x2F
        test al, 0x7F
        mov dx, msg_windows
        jnz rm_fail
        mov ax, 0x1687              ; a DPMI host (OS/2, Windows NT): AX=0
        int 0x2F
        test ax, ax
        mov dx, msg_dpmi
        jz rm_fail
        mov dx, msg_no_vcpi
        jmp rm_fail
.vcpi:  mov byte [use_vcpi], 1
        ; The interrupt controllers must be where the BIOS put them: the
        ; gates of vectors 08h..0Fh and 70h..77h tell IRQs by those bases.
        mov ax, 0xDE0A
        int 0x67
        test ah, ah
        jnz .bad_pic
        cmp bx, 0x08
        jne .bad_pic
        cmp cx, 0x70
        je .xms
.bad_pic:
        mov dx, msg_pic
        jmp rm_fail
.xms:   ; XMS driver and its entry point.
        mov ax, 0x4300
        int 0x2F
        cmp al, 0x80
        je .have_xms
        mov dx, msg_xms
        jmp rm_fail
.have_xms:
        mov ax, 0x4310
        int 0x2F
        mov [xms_entry], bx
        mov [xms_entry + 2], es
        mov ah, 0x03                ; global enable A20
        call far [xms_entry]
        test ax, ax
        jnz .a20_on
        mov dx, msg_a20
        jmp rm_fail
.a20_on:
        mov byte [a20_on], 1
        ; Extended memory for the image, its bss and stack, page aligned.
        mov eax, [image + HDR_IMAGE_END]
        add eax, 1023 + 4096
        shr eax, 10
        mov [memory_kb], eax
        cmp eax, 0xFFFF
        ja .no_memory
        mov dx, ax
        mov ah, 0x09
        call far [xms_entry]
        test ax, ax
        jz .no_memory
        mov [xms_handle], dx
        mov byte [xms_owned], 1
        mov ah, 0x0C                ; lock: DX:BX = physical address
        call far [xms_entry]
        test ax, ax
        jz .no_memory
        mov byte [xms_locked], 1
        shl edx, 16
        mov dx, bx
        add edx, 4095
        and edx, 0xFFFFF000
        mov [image_base], edx
        cmp byte [use_vcpi], 0
        je .have_memory
        call vcpi_setup
        jmp .have_memory
.no_memory:
        mov dx, msg_mem
        call rm_say
        mov eax, [memory_kb]
        call rm_say_decimal
        mov dx, msg_mem_needed
        jmp rm_fail
.have_memory:
        ; The runtime's console set-up: break key, disk errors fail.
        mov ax, 0x3300              ; remember the DOS break checking state
        int 0x21
        mov [old_break], dl
        mov ax, 0x351B              ; remember INT 1Bh
        int 0x21
        mov [old_1b], bx
        mov [old_1b + 2], es
        mov byte [break_flag], 2    ; ignored until the image arms it
        mov ax, 0x251B
        mov dx, rm_int1b
        int 0x21
        mov byte [hooked_1b], 1
        mov ax, 0x2524              ; critical errors fail the call
        mov dx, rm_int24
        int 0x21

        ; Descriptor bases.
        movzx eax, word [load_seg]
        shl eax, 4
        mov [load_linear], eax
        mov bx, gdt + SEL_STUB_CODE
        call set_base
        mov bx, gdt + SEL_STUB_DATA
        call set_base
        mov bx, gdt + SEL_CODE16
        call set_base
        mov bx, gdt + SEL_DATA16
        call set_base
        add eax, gdt
        mov [gdtr + 2], eax
        movzx eax, word [stack_seg]
        shl eax, 4
        mov [stack_linear], eax
        mov [idtr_pm + 2], eax
        mov bx, gdt + SEL_STACK16
        call set_base
        add eax, XFER_OFFSET
        mov [svc_xfer_linear], eax
        mov ax, [stack_seg]
        add ax, XFER_OFFSET / 16
        mov [svc_xfer_seg], ax
        mov ax, [psp_seg]
        mov [svc_psp_seg], ax
        mov ax, [load_seg]
        mov [svc_int23_seg], ax
        mov eax, [load_linear]
        add eax, vcpi_switch
        mov [vcpi_switch_linear], eax
        mov eax, [load_linear]
        add eax, gdtr
        mov [vcpi_gdtr_linear], eax
        mov eax, [load_linear]
        add eax, idtr_pm
        mov [vcpi_idtr_linear], eax
        mov eax, [load_linear]
        add eax, tss
        mov bx, gdt + SEL_TSS
        call set_base
        mov eax, [load_linear]
        add eax, break_flag
        mov [svc_break_flag], eax
        mov eax, [image_base]
        mov [svc_image_base], eax

        ; The interrupt table: gate i jumps to vec_stubs + 10 * i.
        mov es, [stack_seg]
        xor di, di
        mov bx, vec_stubs
        mov cx, 256
.gate:  mov [es:di], bx
        mov word [es:di + 2], SEL_STUB_CODE
        mov word [es:di + 4], 0x8E00
        mov word [es:di + 6], 0
        add di, 8
        add bx, 10
        loop .gate

        ; Protected mode: through the VCPI server, or directly.
        cli
        cmp byte [use_vcpi], 0
        je .raw
        mov dword [vcpi_eip], pm_start
        mov esi, [vcpi_switch_linear]
        mov ax, 0xDE0C
        int 0x67                    ; on at pm_start, interrupts off
.raw:   lgdt [gdtr]
        lidt [idtr_pm]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_STUB_CODE:pm_start

; BX = descriptor, EAX = base (kept).
set_base:
        mov [bx + 2], ax
        push eax
        shr eax, 16
        mov [bx + 4], al
        mov [bx + 7], ah
        pop eax
        ret

; CF clear when a VCPI server answers INT 67h AX=DE00h (not called with a
; null INT 67h vector). CX, DI lost.
vcpi_detect:
        push es
        mov ax, 0x3567
        int 0x21
        mov ax, es
        or ax, bx
        pop es
        jz .none
        xor cx, cx                  ; CX=0, DI=0012h: ignored by VCPI servers;
        mov di, 0x0012              ; DOSBox's EMS answers in real mode only so
        mov ax, 0xDE00
        int 0x67
        test ah, ah
        jnz .none
        clc
        ret
.none:  stc
        ret

; The VCPI set-up, with the extended memory taken (image_base its physical
; address): a page directory, page table 0 (the server's map of the first
; megabyte, with the server's three descriptors in the GDT) and a page table
; that maps the image at linear VCPI_IMAGE_BASE; image_base becomes that.
vcpi_setup:
        mov ah, 0x48                ; 3 pages, 4 KB aligned
        mov bx, 4 * 4096 / 16
        int 0x21
        jc .no_memory
        add ax, 0xFF
        xor al, al
        mov [vcpi_pages_seg], ax
        mov es, ax
        xor di, di
        xor eax, eax
        mov cx, 3 * 4096 / 4
        rep stosd
        mov di, 0x1000              ; ES:DI page table 0, DS:SI descriptors
        mov si, gdt + SEL_VCPI_CODE
        mov ax, 0xDE01
        int 0x67
        test ah, ah
        jnz .refused
        mov [vcpi_entry], ebx
        ; Page FFh, the BIOS's with the ROM font, is mapped to itself
        ; (DOSBox's EMS maps it to 110000h, the wrap above the megabyte).
        mov dword [es:0x1000 + 0xFF * 4], 0xFF000 | 7
        mov ax, cs
        mov es, ax
        ; The physical addresses of the three pages (INT 67h AX=DE06h).
        mov cx, [vcpi_pages_seg]
        shr cx, 8
        mov ax, 0xDE06
        int 0x67
        test ah, ah
        jnz .refused
        mov [vcpi_cr3], edx
        inc cx
        mov ax, 0xDE06
        int 0x67
        test ah, ah
        jnz .refused
        or dl, 7
        mov fs, [vcpi_pages_seg]
        mov [fs:0], edx
        inc cx
        mov ax, 0xDE06
        int 0x67
        test ah, ah
        jnz .refused
        or dl, 7
        mov [fs:(VCPI_IMAGE_BASE >> 22) * 4], edx
        ; The image's pages, from the physical address XMS gave.
        mov ecx, [image + HDR_IMAGE_END]
        add ecx, 4095
        shr ecx, 12
        cmp ecx, 1024
        ja .no_memory
        mov eax, [image_base]
        or al, 7
        mov di, 0x2000
.page:  mov [fs:di], eax
        add eax, 4096
        add di, 4
        loop .page
        mov dword [image_base], VCPI_IMAGE_BASE
        ret
.no_memory:
        mov dx, msg_conv
        jmp rm_fail
.refused:
        mov dx, msg_vcpi_refused
        jmp rm_fail

cpu 8086
; DX = message; exits with status 255 before anything was taken.
rm_fail_early:
        call rm_say
        mov ax, 0x4CFF
        int 0x21

; DX = a message ended by '$': written to standard error (handle 2).
rm_say:
        push ax
        push bx
        push cx
        push si
        mov si, dx
.scan:  cmp byte [si], '$'
        je .write
        inc si
        jmp .scan
.write: mov cx, si
        sub cx, dx
        mov bx, 2
        mov ah, 0x40
        int 0x21
        pop si
        pop cx
        pop bx
        pop ax
        ret
cpu 386

; EAX = a number: its decimal digits written to standard error.
rm_say_decimal:
        mov di, decimal_end
        mov ebx, 10
.digit: xor edx, edx
        div ebx
        add dl, '0'
        dec di
        mov [di], dl
        test eax, eax
        jnz .digit
        mov dx, di
        jmp rm_say

; DX = message; gives back what was taken and exits with status 255.
rm_fail:
        call rm_say
        mov byte [exit_status], 255
        jmp rm_exit

; Back in real mode for good: vectors, break state and memory given back.
rm_exit:
        sti
        mov ax, cs
        mov ds, ax
        cmp byte [hooked_1b], 0
        je .no_1b
        push ds
        lds dx, [old_1b]
        mov ax, 0x251B
        int 0x21
        pop ds
        mov ax, 0x3301
        mov dl, [old_break]
        int 0x21
.no_1b:
        cmp byte [xms_locked], 0
        je .no_lock
        mov ah, 0x0D
        mov dx, [xms_handle]
        call far [xms_entry]
.no_lock:
        cmp byte [xms_owned], 0
        je .no_block
        mov ah, 0x0A
        mov dx, [xms_handle]
        call far [xms_entry]
.no_block:
        cmp byte [a20_on], 0
        je .no_a20
        mov ah, 0x04
        call far [xms_entry]
.no_a20:
        mov ah, 0x4C
        mov al, [exit_status]
        int 0x21

; INT 1Bh (Ctrl-Break, called by the BIOS keyboard handler): note it.
rm_int1b:
        cmp byte [cs:break_flag], 2
        je .out
        mov byte [cs:break_flag], 1
.out:   iret

; INT 23h (Ctrl-C seen by DOS): ignored, the call goes on.
rm_int23:
        iret

; INT 24h (critical disk error): fail the call instead of asking.
rm_int24:
        mov al, 3
        iret

; ---------------------------------------------------------------------------
; Mode switches. Both run with interrupts off.

; From 32-bit protected mode (stub code) to real mode, or to virtual-8086
; mode through the VCPI server's entry (AX=DE0Ch; the stack holds the
; virtual machine's EIP, CS, EFLAGS, ESP, SS, ES, DS, FS and GS as double
; words, above the far call's return address), on the real-mode stack,
; DS = ES = load segment.
%macro GO_REAL 0
bits 32
        mov [gs:pm_esp], esp
        cmp byte [gs:use_vcpi], 0
        jne %%vcpi
        jmp SEL_CODE16:%%c16
%%vcpi: and byte [gs:gdt + SEL_TSS + 5], 0xFD   ; not busy: loaded again next time
        mov ax, SEL_FLAT_DATA
        mov ss, ax
        mov esp, [gs:stack_linear]
        add esp, RM_STACK_TOP
        movzx eax, word [gs:load_seg]
        push eax                    ; GS
        push eax                    ; FS
        push eax                    ; DS
        push eax                    ; ES
        movzx eax, word [gs:stack_seg]
        push eax                    ; SS
        push dword RM_STACK_TOP     ; ESP
        push dword 0x00023002       ; EFLAGS: VM, IOPL 3, interrupts off
        movzx eax, word [gs:load_seg]
        push eax                    ; CS
        push dword %%v86            ; EIP
        mov ax, 0xDE0C
        call far [gs:vcpi_entry]
bits 16
%%c16:  mov ax, SEL_STACK16
        mov ss, ax
        mov esp, RM_STACK_TOP
        mov ax, SEL_DATA16
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov eax, cr0
        and al, 0xFE
        mov cr0, eax
        push word [load_seg]
        push word %%real
        retf
%%real: mov ax, cs
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov gs, ax
        mov ss, [stack_seg]
        lidt [idtr_real]
%%v86:
%endmacro

; From real mode back to 32-bit protected mode (from virtual-8086 mode
; through INT 67h AX=DE0Ch, ESI the switch structure's linear address, which
; loads CR3, GDTR, IDTR, LDTR and TR and jumps to CS:EIP with EAX, ESI and
; the segment registers undefined): flat DS, ES, FS, SS, GS the stub's data,
; the stack pointer as it was.
%macro GO_PROT 0
bits 16
        cmp byte [cs:use_vcpi], 0
        je %%raw
        mov dword [cs:vcpi_eip], %%p32
        mov esi, [cs:vcpi_switch_linear]
        mov ax, 0xDE0C
        int 0x67
%%raw:  lidt [cs:idtr_pm]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword SEL_STUB_CODE:%%p32
bits 32
%%p32:  mov ax, SEL_FLAT_DATA
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov ss, ax
        mov ax, SEL_STUB_DATA
        mov gs, ax
        mov esp, [gs:pm_esp]
%endmacro

; ---------------------------------------------------------------------------
; 32-bit protected mode.
bits 32
pm_start:
        mov ax, SEL_FLAT_DATA
        mov ds, ax
        mov es, ax
        mov fs, ax
        mov ss, ax
        mov ax, SEL_STUB_DATA
        mov gs, ax
        mov esp, [gs:stack_linear]
        add esp, RM_STACK_TOP
        ; Copy the image to extended memory.
        mov esi, [gs:load_linear]
        add esi, image
        mov edi, [gs:image_base]
        mov ecx, [gs:image + HDR_FILE_END]
        add ecx, 3
        shr ecx, 2
        rep movsd
        ; Relocate: every listed 32-bit word gets the load address added.
        mov ebx, [gs:image_base]
        mov esi, [gs:load_linear]
        add esi, relocs
        mov ecx, [esi]
        add esi, 4
        jecxz .relocated
.reloc: mov eax, [esi]
        add [ebx + eax], ebx
        add esi, 4
        loop .reloc
.relocated:
        mov eax, [gs:image + HDR_FAULT]
        add eax, ebx
        mov [gs:fault_handler], eax
        mov eax, [gs:image + HDR_BREAK]
        add eax, ebx
        mov [gs:break_handler], eax
        mov eax, [gs:image + HDR_STACK_BOTTOM]
        add eax, ebx
        mov [gs:svc_stack_bottom], eax
        mov eax, [gs:image + HDR_STACK_TOP]
        add eax, ebx
        mov [gs:svc_stack_top], eax
%ifdef STACK_PROBE
        mov edi, [gs:svc_stack_bottom]
        mov ecx, eax
        sub ecx, edi
        shr ecx, 2
        mov eax, STACK_PATTERN
        rep stosd
        mov eax, [gs:svc_stack_top]
%endif
        mov esp, eax
        mov eax, [gs:image + HDR_ENTRY]
        add eax, ebx
        push dword SEL_FLAT_CODE
        push eax
        mov eax, [gs:load_linear]
        add eax, services
        sti
        retf                        ; to the image's entry, EAX = services

; RealInt(vector, regs): far-called from the image (cdecl), every general
; register preserved. regs: EAX EBX ECX EDX ESI EDI EBP FLAGS DS:ES.
rm_call:
        pushfd
        cli
        pushad
        push es
        mov ax, SEL_STUB_DATA
        mov gs, ax
        mov es, ax
        mov esi, [esp + 4 + 48]
        mov edi, regs
        mov ecx, 9
        rep movsd
        pop es
        movzx eax, byte [esp + 44]
        mov eax, [eax * 4]
        mov [gs:int_vec], eax
        GO_REAL
        mov es, [r_es]
        mov ebx, [r_ebx]
        mov ecx, [r_ecx]
        mov edx, [r_edx]
        mov esi, [r_esi]
        mov edi, [r_edi]
        mov ebp, [r_ebp]
        mov eax, [r_eax]
        push word [r_ds]
        pop ds
        sti
        pushf
        cli
        call far [cs:int_vec]
        cli
        mov [cs:r_eax], eax
        mov [cs:r_ebx], ebx
        mov [cs:r_ecx], ecx
        mov [cs:r_edx], edx
        mov [cs:r_esi], esi
        mov [cs:r_edi], edi
        mov [cs:r_ebp], ebp
        mov [cs:r_ds], ds
        mov [cs:r_es], es
        pushfd
        pop dword [cs:r_flags]
        GO_PROT
        mov edi, [esp + 48]
        xor ecx, ecx
.back:  mov eax, [gs:regs + ecx * 4]
        mov [edi + ecx * 4], eax
        inc ecx
        cmp ecx, 9
        jb .back
        popad
        popfd
        retf

; Exit(status): far-called from the image; does not return.
pm_exit:
        cli
        mov ax, SEL_STUB_DATA
        mov gs, ax
        mov eax, [esp + 8]
        mov [gs:exit_status], al
%ifdef STACK_PROBE
        ; The deepest use: from the first dword above the bottom that lost
        ; the pattern.
        mov esi, [gs:svc_stack_bottom]
.probe: cmp dword [esi], STACK_PATTERN
        jne .probed
        add esi, 4
        cmp esi, [gs:svc_stack_top]
        jb .probe
.probed:
        mov eax, [gs:svc_stack_top]
        sub eax, esi
        mov [gs:stack_used], eax
%endif
        GO_REAL
%ifdef STACK_PROBE
        sti
        mov dx, msg_stack
        call rm_say
        mov eax, [stack_used]
        call rm_say_decimal
        mov dx, msg_stack_of
        call rm_say
        mov eax, [svc_stack_top]
        sub eax, [svc_stack_bottom]
        call rm_say_decimal
        mov dx, msg_stack_used
        call rm_say
%endif
        jmp rm_exit

; Interrupt and exception entries: push the vector, go to the dispatcher.
bits 32
align 4
vec_stubs:
%assign i 0
%rep 256
        push strict dword i         ; 5 bytes
        jmp strict near vec_common  ; 5 bytes
%assign i i + 1
%endrep

; [esp] = vector, then (an error code for some faults) EIP, CS, EFLAGS.
vec_common:
        pushad
        mov eax, [esp + 32]
        cmp eax, 0x70
        jb .low
        cmp eax, 0x77
        jbe .irq
        jmp .fault
.low:   cmp eax, 8
        jb .fault
        cmp eax, 15
        ja .fault
        cmp eax, 9                  ; keyboard (the 386's coprocessor overrun)
        je .irq
        cmp eax, 15                 ; IRQ 7 (reserved as an exception)
        je .irq
        ; Vectors 8, 10..14: a hardware interrupt when the master PIC has it
        ; in service, otherwise a processor fault.
        lea ecx, [eax - 8]
        mov al, 0x0B
        out 0x20, al
        in al, 0x20
        movzx eax, al
        bt eax, ecx
        jnc .fault
.irq:   push ds
        push es
        push fs
        push gs
        mov ax, SEL_FLAT_DATA
        mov ds, ax
        mov es, ax
        mov ax, SEL_STUB_DATA
        mov gs, ax
        mov eax, [esp + 16 + 32]
        mov eax, [eax * 4]
        mov [gs:int_vec], eax
        GO_REAL
        pushf
        call far [cs:int_vec]
        cli
        GO_PROT
        cmp byte [gs:break_flag], 1
        je .break
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add esp, 4
        iretd
.break: mov byte [gs:break_flag], 2
        pop gs
        pop fs
        pop es
        pop ds
        popad
        add esp, 4
        mov eax, [esp]              ; the interrupted instruction
        mov dx, SEL_FLAT_DATA
        mov ds, dx
        mov es, dx
        push ebp
        push eax
        push dword 0
        sti
        jmp far [cs:break_handler]  ; DosBreak(eip, ebp)

.fault: mov ecx, [esp + 32]
        mov edx, 36
        cmp ecx, 8
        je .code
        cmp ecx, 17
        je .code
        cmp ecx, 10
        jb .nocode
        cmp ecx, 14
        ja .nocode
.code:  mov edx, 40
.nocode:
        mov eax, [esp + edx]        ; the faulting instruction
        mov ebx, [esp + 8]          ; EBP at the fault
        mov dx, SEL_FLAT_DATA
        mov ds, dx
        mov es, dx
        mov ss, dx
        push ebx
        push eax
        push dword 0
        sti
        jmp far [cs:fault_handler]  ; DosFault(eip, ebp)

; ---------------------------------------------------------------------------
; Data.
align 8
gdt:    dq 0
        dq 0x00CF9A000000FFFF       ; flat code
        dq 0x00CF92000000FFFF       ; flat data
        dq 0x00CF9A000000FFFF       ; stub code (base set at start)
        dq 0x00CF92000000FFFF       ; stub data
        dq 0x00009A000000FFFF       ; 16-bit code
        dq 0x000092000000FFFF       ; 16-bit data
        dq 0x000092000000FFFF       ; 16-bit stack
        dq 0, 0, 0                  ; the VCPI server's (INT 67h AX=DE01h)
        dq 0x0000890000000067       ; task state segment (VCPI)
gdt_end:
gdtr:   dw gdt_end - gdt - 1
        dd 0
idtr_pm:
        dw IDT_BYTES - 1
        dd 0
idtr_real:
        dw 0x3FF
        dd 0

align 4
; The services handed to the image (layout shared with stub.h).
services:
svc_real_int:   dd rm_call
                dw SEL_STUB_CODE, 0
svc_exit:       dd pm_exit
                dw SEL_STUB_CODE, 0
svc_xfer_linear: dd 0
svc_xfer_seg:   dw 0, 0
svc_xfer_bytes: dd XFER_BYTES
svc_psp_seg:    dw 0, 0
svc_int23_off:  dw rm_int23
svc_int23_seg:  dw 0
svc_image_base: dd 0
svc_stack_top:  dd 0
svc_break_flag: dd 0
svc_stack_bottom: dd 0

fault_handler:  dd 0
                dw SEL_FLAT_CODE
break_handler:  dd 0
                dw SEL_FLAT_CODE

; The task state segment TR holds on the VCPI path (no I/O map).
tss:    times 102 db 0
        dw 104

; INT 67h AX=DE0Ch's structure: CR3, the linear addresses of GDTR's and
; IDTR's images, LDTR, TR, then EIP and CS.
align 4
vcpi_switch:
vcpi_cr3:         dd 0
vcpi_gdtr_linear: dd 0
vcpi_idtr_linear: dd 0
                  dw 0, SEL_TSS
vcpi_eip:         dd 0
                  dw SEL_STUB_CODE
vcpi_entry:       dd 0
                  dw SEL_VCPI_CODE
vcpi_switch_linear: dd 0
vcpi_pages_seg:   dw 0
use_vcpi:         db 0

regs:
r_eax:  dd 0
r_ebx:  dd 0
r_ecx:  dd 0
r_edx:  dd 0
r_esi:  dd 0
r_edi:  dd 0
r_ebp:  dd 0
r_flags: dd 0
r_ds:   dw 0
r_es:   dw 0

int_vec:        dd 0
pm_esp:         dd 0
load_linear:    dd 0
stack_linear:   dd 0
image_base:     dd 0
memory_kb:      dd 0
stack_used:     dd 0
xms_entry:      dd 0
old_1b:         dd 0
psp_seg:        dw 0
load_seg:       dw 0
stack_seg:      dw 0
xms_handle:     dw 0
old_break:      db 0
exit_status:    db 0
break_flag:     db 0
a20_on:         db 0
xms_owned:      db 0
xms_locked:     db 0
hooked_1b:      db 0
align 2
fpu_status:     dw 0

msg_386: db 'This program needs a 386 or later.', 13, 10, '$'
msg_fpu: db 'This program needs a floating-point unit (387 or later).', 13, 10, '$'
msg_no_vcpi: db 'This program needs VCPI under a memory manager (none found).', 13, 10, '$'
msg_windows: db 'This program cannot run in a Windows DOS box: restart in MS-DOS mode.', 13, 10, '$'
msg_dpmi: db 'This program cannot run under a DPMI host: it needs VCPI or real mode.', 13, 10, '$'
msg_pic: db 'This program needs the interrupt controllers at vectors 08h and 70h.', 13, 10, '$'
msg_vcpi_refused: db 'The VCPI server refused the protected-mode interface.', 13, 10, '$'
msg_conv: db 'Not enough conventional memory.', 13, 10, '$'
msg_xms: db 'This program needs an XMS driver (HIMEM.SYS).', 13, 10, '$'
msg_a20: db 'The A20 line cannot be enabled.', 13, 10, '$'
msg_vga: db 'This program needs a VGA.', 13, 10, '$'
msg_mem: db 'Not enough extended memory: $'
msg_mem_needed: db ' KB needed.', 13, 10, '$'
msg_stack: db 'stack: $'
msg_stack_of: db ' of $'
msg_stack_used: db ' bytes used', 13, 10, '$'
decimal: times 10 db 0
decimal_end: db '$'

align 16
image:  incbin IMAGE_FILE
align 4
relocs: incbin RELOCS_FILE
file_end:
