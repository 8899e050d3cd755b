; keys.asm - KEYS.COM, a tiny helper for the DOS tests.
;
;   KEYS P    puts the keystroke "x" into the BIOS keyboard buffer
;             (INT 16h AH=05h), as if typed ahead
;   KEYS C    the same with Ctrl-C
;   KEYS S    prints "mode HH key KKKK" with the BIOS video mode (INT 10h
;             AH=0Fh) and the keystroke waiting in the buffer (INT 16h
;             AH=11h, not consumed; 0000 when none), in hexadecimal
;   KEYS B    stays resident and, 4 seconds later, calls INT 1Bh from the
;             timer tick (INT 1Ch), as the BIOS keyboard handler does when
;             Ctrl-Break is pressed
;
; Build: nasm -f bin -o KEYS.COM keys.asm
bits 16
org 0x100

        mov si, 0x81
.skip:  lodsb
        cmp al, ' '
        je .skip
        and al, 0xDF                ; upper case
        mov cx, 0x2D78              ; scan code of X, "x"
        cmp al, 'P'
        je put
        mov cx, 0x2E03              ; Ctrl-C
        cmp al, 'C'
        je put
        cmp al, 'S'
        je show
        cmp al, 'B'
        je break
        mov dx, usage
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C40              ; exit status 64
        int 0x21

put:    mov ah, 0x05
        int 0x16
        mov ah, 0x4C
        int 0x21                    ; AL = 0 when stored, 1 when the buffer is full

show:   mov ah, 0x0F
        int 0x10
        mov di, text_mode
        call hex8
        mov ah, 0x11
        int 0x16
        jnz .key
        xor ax, ax
.key:   push ax
        mov al, ah
        mov di, text_key
        call hex8
        pop ax
        call hex8
        mov dx, text
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C00
        int 0x21

break:  mov ax, 0x351C
        int 0x21
        mov [old_1c], bx
        mov [old_1c + 2], es
        mov ax, 0x251C
        mov dx, tick
        int 0x21
        mov dx, (program_end - $$ + 0x100 + 15) / 16
        mov ax, 0x3100              ; stay resident, exit status 0
        int 0x21

; INT 1Ch: count the ticks down, then the break once.
tick:   cmp byte [cs:countdown], 0
        je .chain
        dec byte [cs:countdown]
        jnz .chain
        int 0x1B
.chain: jmp far [cs:old_1c]

countdown: db 73
old_1c: dd 0

; AL as two hex digits at DI, DI advanced.
hex8:   push ax
        shr al, 4
        call .digit
        pop ax
        and al, 0x0F
.digit: and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe .store
        add al, 'A' - '9' - 1
.store: mov [di], al
        inc di
        ret

usage:  db 'usage: KEYS P or C (type x or Ctrl-C ahead), KEYS S (show mode and key) or KEYS B (break in 4 s)', 13, 10, '$'
text:   db 'mode '
text_mode: db '00 key '
text_key:  db '0000', 13, 10, '$'
program_end:
