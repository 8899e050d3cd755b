; keys.asm - KEYS.COM, a tiny helper for the DOS tests.
;
;   KEYS P    puts the keystroke "x" into the BIOS keyboard buffer
;             (INT 16h AH=05h), as if typed ahead
;   KEYS S    prints "mode HH key KKKK" with the BIOS video mode (INT 10h
;             AH=0Fh) and the keystroke waiting in the buffer (INT 16h
;             AH=11h, not consumed; 0000 when none), in hexadecimal
;
; Build: nasm -f bin -o KEYS.COM keys.asm
bits 16
org 0x100

        mov si, 0x81
.skip:  lodsb
        cmp al, ' '
        je .skip
        and al, 0xDF                ; upper case
        cmp al, 'P'
        je put
        cmp al, 'S'
        je show
        mov dx, usage
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C40              ; exit status 64
        int 0x21

put:    mov ah, 0x05
        mov cx, 0x2D78              ; scan code of X, "x"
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

usage:  db 'usage: KEYS P (type a key ahead) or KEYS S (show mode and key)', 13, 10, '$'
text:   db 'mode '
text_mode: db '00 key '
text_key:  db '0000', 13, 10, '$'
