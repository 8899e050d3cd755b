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
; In virtual-8086 mode without VCPI, under a DPMI host that runs 32-bit
; programs (Windows 3.x and later, OS/2, Windows NT), the host does the
; switches: see "The DPMI path" below. That path has not been run (DOSBox
; has no DPMI host).
;
; The start-up refuses to run, with a one-line message on standard error
; and exit status 255, on a processor before the 386 (the checks up to
; that one are 8086 code), without an x87, without a VGA or MCGA, in
; virtual-8086 mode without a VCPI server or a DPMI host for 32-bit
; programs (naming a DPMI host for 16-bit programs only, or Windows in
; enhanced mode without one), when the DPMI host refuses the set-up, with
; the interrupt controllers moved from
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
        ; No VCPI: a DPMI host (Windows 3.x and later, OS/2, Windows NT)
        ; answers INT 2Fh AX=1687h with AX=0, BX bit 0 set when it runs
        ; 32-bit programs, SI the paragraphs of its data, ES:DI its entry.
        mov ax, 0x1687
        int 0x2F
        test ax, ax
        jnz .no_dpmi
        test bl, 1
        jnz dpmi_detected
        mov dx, msg_dpmi16
        jmp rm_fail
.no_dpmi:
        ; Neither: name what runs the virtual machine. INT 2Fh AX=1600h
        ; leaves AL 00h or 80h unless Windows runs in enhanced mode (here
        ; one without a DPMI host: Windows/386 2.x).
        mov ax, 0x1600
        int 0x2F
        test al, 0x7F
        mov dx, msg_windows
        jnz rm_fail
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
        cmp byte [use_dpmi], 0
        jne dpmi_enter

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

; ---------------------------------------------------------------------------
; The DPMI path: in virtual-8086 mode without VCPI, under a DPMI host that
; runs 32-bit programs (INT 2Fh AX=1687h answered with ES:DI the host's
; mode-switch entry and SI the paragraphs of its data). The host gives the
; image its memory (INT 31h AX=0501h) and the flat descriptors (AX=0000h,
; 0007h, 0008h, 0009h), passes the hardware interrupts to their real-mode
; handlers itself and runs RealInt's calls (AX=0300h, on a real-mode stack
; of its own); the processor faults come through its exception handlers
; (AX=0203h) and Ctrl-Break through a handler of IRQ 0 (AX=0205h), which
; turns the break flag into the image's break handler as the other paths'
; interrupt entries do. No XMS, no A20 and no switches of the stub's own.

; In real mode, from the detection: ES:DI the entry, SI the data's size.
dpmi_detected:
        mov [dpmi_entry], di
        mov [dpmi_entry + 2], es
        mov ax, cs
        mov es, ax
        mov byte [use_dpmi], 1
        mov eax, [image + HDR_IMAGE_END]
        add eax, 1023 + 4096
        shr eax, 10
        mov [memory_kb], eax
        test si, si                 ; the host's data, from DOS
        jz .no_data
        mov bx, si
        mov ah, 0x48
        int 0x21
        mov dx, msg_conv
        jc rm_fail
        mov [dpmi_data_seg], ax
.no_data:
        jmp rm_start.have_memory

; In real mode, the break key and disk errors set up: into protected mode
; as a 32-bit client (AX=1, ES = the host's data). On return CS, DS and SS
; are 16-bit selectors for the load and stack segments, ES the PSP's.
dpmi_enter:
        movzx esp, sp
        mov es, [dpmi_data_seg]
        mov ax, 1
        call far [dpmi_entry]
        jnc dpmi_pm16
        mov ax, cs
        mov es, ax
        mov dx, msg_dpmi_refused
        jmp rm_fail

bits 16
dpmi_pm16:
        push ds
        pop es
        mov [dpmi_ds16], ds
        mov [dpmi_exit_ptr + 4], cs
        mov [dpmi_exit_stack + 4], ss
        mov ax, cs                  ; the descriptors' DPL: the CPL
        and al, 3
        shl al, 5
        mov [dpmi_dpl], al
        ; The stub stays in memory while interrupts run its handlers.
        mov ebx, [load_linear]
        mov cx, bx
        shr ebx, 16
        xor si, si
        mov di, image
        mov ax, 0x0600
        int 0x31
        jc dpmi_refused
        mov byte [dpmi_locked], 1
        ; The vector of IRQ 0: the master interrupt controller's base.
        mov ax, 0x0400
        int 0x31
        mov [dpmi_irq0_vec], dh
        ; Flat 4 GB code and data; 32-bit code and data at the load segment
        ; (1 MB, byte granular).
        mov ax, 0xC09A
        xor esi, esi
        or edi, -1
        call dpmi_descriptor
        jc dpmi_refused
        mov [dpmi_flat_code], ax
        mov ax, 0xC092
        call dpmi_descriptor
        jc dpmi_refused
        mov [dpmi_flat_data], ax
        mov [dpmi_stack + 4], ax
        mov ax, 0x409A
        mov esi, [load_linear]
        mov edi, 0xFFFFF
        call dpmi_descriptor
        jc dpmi_refused
        mov [dpmi_stub_code], ax
        mov ax, 0x4092
        call dpmi_descriptor
        jc dpmi_refused
        mov [dpmi_stub_data], ax
        mov eax, [stack_linear]
        add eax, RM_STACK_TOP
        mov [dpmi_stack], eax
        ; The image's memory, page aligned as on the other paths.
        mov ebx, [memory_kb]
        shl ebx, 10
        mov cx, bx
        shr ebx, 16
        mov ax, 0x0501
        int 0x31
        jnc .have_memory
        mov dx, msg_mem
        call dpmi_say
        mov eax, [memory_kb]
        call decimal_digits
        call dpmi_say
        mov dx, msg_mem_needed
        jmp dpmi_fail
.have_memory:
        mov [dpmi_memory], di
        mov [dpmi_memory + 2], si
        mov byte [dpmi_memory_owned], 1
        shl ebx, 16
        mov bx, cx
        add ebx, 4095
        and ebx, 0xFFFFF000
        mov [image_base], ebx
        mov [svc_image_base], ebx
        ; The services and the image's handlers through these selectors.
        mov ax, [dpmi_stub_code]
        mov dword [svc_real_int], dpmi_real_int
        mov [svc_real_int + 4], ax
        mov dword [svc_exit], dpmi_exit
        mov [svc_exit + 4], ax
        mov ax, [dpmi_flat_code]
        mov [fault_handler + 4], ax
        mov [break_handler + 4], ax
        ; The processor faults (the previous handlers kept for the exit; a
        ; vector the host keeps to itself stays the host's).
        xor si, si
.exception:
        mov bl, [dpmi_exceptions + si]
        mov ax, 0x0202
        int 0x31
        jc .next
        mov di, si
        shl di, 3
        mov [dpmi_old_exceptions + di], edx
        mov [dpmi_old_exceptions + di + 4], cx
        mov cx, [dpmi_stub_code]
        mov edx, dpmi_exception
        mov ax, 0x0203
        int 0x31
        jc .next
        mov byte [dpmi_exceptions_set + si], 1
.next:  inc si
        cmp si, DPMI_EXCEPTIONS
        jb .exception
        ; IRQ 0, for the break key.
        mov bl, [dpmi_irq0_vec]
        mov ax, 0x0204
        int 0x31
        mov [dpmi_old_irq0], edx
        mov [dpmi_old_irq0 + 4], cx
        mov cx, [dpmi_stub_code]
        mov edx, dpmi_irq0
        mov ax, 0x0205
        int 0x31
        jc dpmi_refused
        mov byte [dpmi_irq0_set], 1
        push word [dpmi_stub_code]
        push word dpmi_pm32
        retf

; AL = access rights (DPL 0), AH = the 386's extra bits (granularity,
; 32-bit), ESI = base, EDI = limit: a new descriptor in AX, CF on failure.
; BX, CX, DX lost.
dpmi_descriptor:
        push ax
        xor ax, ax
        mov cx, 1
        int 0x31
        pop cx
        jc .out
        mov bx, ax
        push cx
        mov ax, 0x0007
        mov dx, si
        mov ecx, esi
        shr ecx, 16
        int 0x31
        pop cx
        jc .out
        push cx
        mov ax, 0x0008
        mov dx, di
        mov ecx, edi
        shr ecx, 16
        int 0x31
        pop cx
        jc .out
        or cl, [dpmi_dpl]
        mov ax, 0x0009
        int 0x31
        jc .out
        mov ax, bx
.out:   ret

; DX = a message ended by '$': written to standard error through the host
; (INT 21h AH=40h in real mode). DS = ES = the stub's 16-bit data.
dpmi_say:
        pushad
        mov si, dx
.scan:  cmp byte [si], '$'
        je .write
        inc si
        jmp .scan
.write: sub si, dx
        mov di, rm_regs
        xor ax, ax
        mov cx, RM_REGS_BYTES / 2
        rep stosw
        mov byte [rm_regs_eax + 1], 0x40
        mov byte [rm_regs_ebx], 2
        mov [rm_regs_ecx], si
        mov [rm_regs_edx], dx
        mov ax, [load_seg]
        mov [rm_regs_ds], ax
        mov word [rm_regs_flags], 0x0202
        mov bx, 0x21
        xor cx, cx
        mov edi, rm_regs
        mov ax, 0x0300
        int 0x31
        popad
        ret

dpmi_refused:
        mov dx, msg_dpmi_refused
; DX = message; gives back what was taken and exits with status 255.
dpmi_fail:
        call dpmi_say
        mov byte [exit_status], 255
; The exit, on the stub's 16-bit stack, DS = its 16-bit data: the handlers,
; the memory and the real-mode INT 1Bh given back, the break checking
; state restored, INT 21h AH=4Ch from protected mode.
dpmi_exit16:
        cmp byte [dpmi_irq0_set], 0
        je .irq0
        mov bl, [dpmi_irq0_vec]
        mov edx, [dpmi_old_irq0]
        mov cx, [dpmi_old_irq0 + 4]
        mov ax, 0x0205
        int 0x31
.irq0:  xor si, si
.exception:
        cmp byte [dpmi_exceptions_set + si], 0
        je .next
        mov bl, [dpmi_exceptions + si]
        mov di, si
        shl di, 3
        mov edx, [dpmi_old_exceptions + di]
        mov cx, [dpmi_old_exceptions + di + 4]
        mov ax, 0x0203
        int 0x31
.next:  inc si
        cmp si, DPMI_EXCEPTIONS
        jb .exception
        cmp byte [dpmi_memory_owned], 0
        je .memory
        mov di, [dpmi_memory]
        mov si, [dpmi_memory + 2]
        mov ax, 0x0502
        int 0x31
.memory:
        cmp byte [dpmi_locked], 0
        je .lock
        mov ebx, [load_linear]
        mov cx, bx
        shr ebx, 16
        xor si, si
        mov di, image
        mov ax, 0x0601
        int 0x31
.lock:  mov ax, 0x0201              ; INT 1Bh (hooked before the switch)
        mov bl, 0x1B
        mov dx, [old_1b]
        mov cx, [old_1b + 2]
        int 0x31
        mov ax, 0x3301
        mov dl, [old_break]
        int 0x21
        mov ah, 0x4C
        mov al, [exit_status]
        int 0x21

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
        call decimal_digits
        jmp rm_say

; EAX = a number: DX = its decimal digits, ended by '$'. EBX, EDX, DI lost.
decimal_digits:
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
        ret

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
pm_image:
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
        movzx eax, word [gs:fault_handler + 4]  ; the image's code selector
        push eax
        mov eax, [gs:image + HDR_ENTRY]
        add eax, ebx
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

; ---------------------------------------------------------------------------
; The DPMI path in 32-bit code (CS = the stub's 32-bit code selector).
bits 32

; From dpmi_pm16: the flat selectors loaded, on to the image as pm_start.
dpmi_pm32:
        mov ax, [cs:dpmi_flat_data]
        mov ds, ax
        mov es, ax
        mov fs, ax
        lss esp, [cs:dpmi_stack]
        mov ax, [cs:dpmi_stub_data]
        mov gs, ax
        jmp pm_image

; RealInt(vector, regs) through INT 31h AX=0300h (simulate a real-mode
; interrupt, the host's real-mode stack), every general register preserved.
; regs: EAX EBX ECX EDX ESI EDI EBP FLAGS DS:ES.
dpmi_real_int:
        pushfd
        pushad
        push ds
        push es
        mov ax, [cs:dpmi_flat_data]
        mov ds, ax
        mov ax, [cs:dpmi_stub_data]
        mov es, ax
        mov esi, [esp + 56]         ; regs
        mov eax, [esi]
        mov [es:rm_regs_eax], eax
        mov eax, [esi + 4]
        mov [es:rm_regs_ebx], eax
        mov eax, [esi + 8]
        mov [es:rm_regs_ecx], eax
        mov eax, [esi + 12]
        mov [es:rm_regs_edx], eax
        mov eax, [esi + 16]
        mov [es:rm_regs_esi], eax
        mov eax, [esi + 20]
        mov [es:rm_regs_edi], eax
        mov eax, [esi + 24]
        mov [es:rm_regs_ebp], eax
        mov ax, [esi + 32]
        mov [es:rm_regs_ds], ax
        mov ax, [esi + 34]
        mov [es:rm_regs_es], ax
        xor eax, eax
        mov [es:rm_regs_reserved], eax
        mov [es:rm_regs_fs], eax    ; FS, GS
        mov [es:rm_regs_ip], eax    ; CS:IP (not used by AX=0300h)
        mov [es:rm_regs_sp], eax    ; SS:SP 0: the host's stack
        mov word [es:rm_regs_flags], 0x0202
        movzx ebx, byte [esp + 52]  ; BL = vector, BH = 0
        xor ecx, ecx                ; no words copied from this stack
        mov edi, rm_regs
        mov ax, 0x0300
        int 0x31
        mov edi, [esp + 56]
        jc .failed
        mov eax, [es:rm_regs_eax]
        mov [edi], eax
        mov eax, [es:rm_regs_ebx]
        mov [edi + 4], eax
        mov eax, [es:rm_regs_ecx]
        mov [edi + 8], eax
        mov eax, [es:rm_regs_edx]
        mov [edi + 12], eax
        mov eax, [es:rm_regs_esi]
        mov [edi + 16], eax
        mov eax, [es:rm_regs_edi]
        mov [edi + 20], eax
        mov eax, [es:rm_regs_ebp]
        mov [edi + 24], eax
        movzx eax, word [es:rm_regs_flags]
        mov [edi + 28], eax
        mov ax, [es:rm_regs_ds]
        mov [edi + 32], ax
        mov ax, [es:rm_regs_es]
        mov [edi + 34], ax
.done:  pop es
        pop ds
        popad
        popfd
        retf
.failed:                            ; the call not made: carry set
        or dword [edi + 28], 1
        jmp .done

; Exit(status): far-called from the image; does not return. On the stub's
; 16-bit stack (the image's memory is given back) to dpmi_exit16.
dpmi_exit:
        mov eax, [esp + 8]
        mov ds, [cs:dpmi_ds16]
        mov [exit_status], al
        lss esp, [cs:dpmi_exit_stack]
        jmp far [cs:dpmi_exit_ptr]

; The host's exception handler (AX=0203h), on the host's stack: [esp] the
; host's return CS:EIP, then the error code, EIP, CS, EFLAGS, ESP and SS of
; the fault, as double words. The frame is made to resume at dpmi_fault
; with flat SS; the host's return then goes there.
dpmi_exception:
        push ds
        push eax
        mov ax, [cs:dpmi_stub_data]
        mov ds, ax
        mov eax, [esp + 20]         ; the faulting instruction
        mov [fault_eip], eax
        mov dword [esp + 20], dpmi_fault
        movzx eax, word [dpmi_stub_code]
        mov [esp + 24], eax
        movzx eax, word [dpmi_flat_data]
        mov [esp + 36], eax
        pop eax
        pop ds
        retf

; From dpmi_exception, the faulting code's registers (EBP among them).
dpmi_fault:
        mov ax, [cs:dpmi_flat_data]
        mov ds, ax
        mov es, ax
        mov eax, [cs:fault_eip]
        push ebp
        push eax
        push dword 0
        sti
        jmp far [cs:fault_handler]  ; DosFault(eip, ebp)

; IRQ 0 in protected mode ([esp] EIP, CS, EFLAGS of the interrupted code, as
; double words): when the break key was pressed and the image's code was
; interrupted, the frame is made to resume at dpmi_break; on to the
; previous handler in any case. Interrupted elsewhere (the stub, real mode,
; the host), the flag waits for the next tick.
dpmi_irq0:
        push ds
        push eax
        mov ax, [cs:dpmi_stub_data]
        mov ds, ax
        cmp byte [break_flag], 1
        jne .chain
        mov ax, [esp + 12]          ; the interrupted CS
        cmp ax, [dpmi_flat_code]
        jne .chain
        mov byte [break_flag], 2
        mov eax, [esp + 8]
        mov [break_eip], eax
        mov dword [esp + 8], dpmi_break
        movzx eax, word [dpmi_stub_code]
        mov [esp + 12], eax
.chain: pop eax
        pop ds
        jmp far [cs:dpmi_old_irq0]

; From dpmi_irq0, the interrupted code's registers (EBP among them).
dpmi_break:
        mov ax, [cs:dpmi_flat_data]
        mov ds, ax
        mov es, ax
        mov eax, [cs:break_eip]
        push ebp
        push eax
        push dword 0
        sti
        jmp far [cs:break_handler]  ; DosBreak(eip, ebp)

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

; The DPMI path's data.
dpmi_entry:     dd 0                ; the host's mode-switch entry
dpmi_memory:    dd 0                ; the image's memory block (SI:DI)
dpmi_old_irq0:  dd 0
                dw 0
dpmi_exit_ptr:  dd dpmi_exit16      ; the 16-bit code (the host's CS)
                dw 0
dpmi_exit_stack: dd RM_STACK_TOP    ; the 16-bit stack (the host's SS)
                dw 0
dpmi_stack:     dd 0                ; flat: the top of the real-mode stack
                dw 0
fault_eip:      dd 0
break_eip:      dd 0
dpmi_data_seg:  dw 0                ; the host's data (from DOS)
dpmi_ds16:      dw 0                ; the host's selector for the load segment
dpmi_flat_code: dw 0
dpmi_flat_data: dw 0
dpmi_stub_code: dw 0
dpmi_stub_data: dw 0
use_dpmi:       db 0
dpmi_dpl:       db 0
dpmi_irq0_vec:  db 0
dpmi_irq0_set:  db 0
dpmi_memory_owned: db 0
dpmi_locked:    db 0
; The exceptions that give the fault report: divide error, INTO, BOUND,
; invalid opcode, invalid TSS, segment not present, stack fault, general
; protection, page fault, x87 error, alignment check.
dpmi_exceptions: db 0, 4, 5, 6, 10, 11, 12, 13, 14, 16, 17
DPMI_EXCEPTIONS equ $ - dpmi_exceptions
dpmi_exceptions_set: times DPMI_EXCEPTIONS db 0
align 4
dpmi_old_exceptions: times DPMI_EXCEPTIONS dq 0     ; EIP, CS
; INT 31h AX=0300h's real-mode registers.
rm_regs:
rm_regs_edi:    dd 0
rm_regs_esi:    dd 0
rm_regs_ebp:    dd 0
rm_regs_reserved: dd 0
rm_regs_ebx:    dd 0
rm_regs_edx:    dd 0
rm_regs_ecx:    dd 0
rm_regs_eax:    dd 0
rm_regs_flags:  dw 0
rm_regs_es:     dw 0
rm_regs_ds:     dw 0
rm_regs_fs:     dw 0
rm_regs_gs:     dw 0
rm_regs_ip:     dw 0
rm_regs_cs:     dw 0
rm_regs_sp:     dw 0
rm_regs_ss:     dw 0
RM_REGS_BYTES   equ $ - rm_regs

msg_386: db 'This program needs a 386 or later.', 13, 10, '$'
msg_fpu: db 'This program needs a floating-point unit (387 or later).', 13, 10, '$'
msg_no_vcpi: db 'This program needs VCPI under a memory manager (none found).', 13, 10, '$'
msg_windows: db 'This program cannot run in a Windows DOS box: restart in MS-DOS mode.', 13, 10, '$'
msg_dpmi16: db 'This program needs a DPMI host for 32-bit programs (this one runs 16-bit ones only).', 13, 10, '$'
msg_dpmi_refused: db 'The DPMI host refused the protected-mode set-up.', 13, 10, '$'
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
