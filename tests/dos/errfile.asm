; errfile.asm - ERRFILE.COM, a helper for the DOS tests: runs a program with
; its standard error (handle 2) going to a file, which COMMAND.COM cannot
; redirect.
;
;   ERRFILE FILE PROGRAM [ARGS...]
;
; FILE is created (or truncated); PROGRAM is a path with its extension
; (no search of PATH). The exit status is PROGRAM's; 254 when FILE cannot
; be created or PROGRAM cannot be run, 64 for bad arguments.
;
; Build: nasm -f bin -o ERRFILE.COM errfile.asm
bits 16
cpu 8086
org 0x100

        mov sp, stack_top
        mov ah, 0x4A                ; keep only this program's memory
        mov bx, (stack_top - $$ + 0x100 + 15) / 16
        int 0x21

        ; The command tail: FILE, PROGRAM, then the rest for PROGRAM.
        mov si, 0x81
        mov cl, [0x80]
        xor ch, ch
        mov bx, si
        add bx, cx                  ; the end of the tail
        mov byte [bx], 0
        call skip_spaces
        mov [file], si
        call skip_word
        jz usage
        mov byte [si], 0
        inc si
        call skip_spaces
        mov [program], si
        call skip_word
        mov di, si                  ; the arguments start here
        cmp byte [si], 0
        je .args
        mov byte [si], 0
        inc di
.args:  ; PROGRAM's command tail: the length, the arguments, CR.
        mov si, di
        mov di, tail + 1
        mov al, ' '
        stosb
.copy:  lodsb
        test al, al
        jz .copied
        stosb
        jmp .copy
.copied:
        mov byte [di], 13
        mov ax, di
        sub ax, tail + 1
        mov [tail], al
        mov si, [program]
        cmp byte [si], 0
        je usage

        mov ah, 0x3C                ; create FILE
        xor cx, cx
        mov dx, [file]
        int 0x21
        jc cannot
        mov [handle], ax
        mov ah, 0x45                ; keep the old standard error
        mov bx, 2
        int 0x21
        jc cannot
        mov [saved], ax
        mov ah, 0x46                ; handle 2 becomes FILE
        mov bx, [handle]
        mov cx, 2
        int 0x21
        jc cannot
        mov ah, 0x3E
        mov bx, [handle]
        int 0x21

        mov [block + 4], cs         ; the parameter block's segments
        mov [block + 8], cs
        mov [block + 12], cs
        mov ax, 0x4B00
        mov dx, [program]
        mov bx, block
        push cs
        pop es
        int 0x21
        cli                         ; DOS 2 loses SS:SP in EXEC
        mov bx, cs
        mov ss, bx
        mov sp, stack_top
        sti
        mov ds, bx
        mov es, bx
        pushf
        mov ah, 0x46                ; standard error back
        mov bx, [saved]
        mov cx, 2
        int 0x21
        mov ah, 0x3E
        mov bx, [saved]
        int 0x21
        popf
        jc cannot
        mov ah, 0x4D                ; PROGRAM's exit status
        int 0x21
        mov ah, 0x4C
        int 0x21

cannot: mov dx, msg_cannot
        mov ah, 0x09
        int 0x21
        mov ax, 0x4CFE
        int 0x21

usage:  mov dx, msg_usage
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C40
        int 0x21

; SI past spaces and tabs.
skip_spaces:
        cmp byte [si], ' '
        je .next
        cmp byte [si], 9
        jne .done
.next:  inc si
        jmp skip_spaces
.done:  ret

; SI to the end of a word (a space, a tab or the end); ZF set when empty.
skip_word:
        mov dx, si
.scan:  mov al, [si]
        cmp al, ' '
        je .done
        cmp al, 9
        je .done
        cmp al, 13
        je .done
        test al, al
        je .done
        inc si
        jmp .scan
.done:  cmp si, dx
        ret

msg_usage:  db 'usage: ERRFILE FILE PROGRAM [ARGS...]', 13, 10, '$'
msg_cannot: db 'ERRFILE: cannot redirect or run the program', 13, 10, '$'

align 2
file:    dw 0
program: dw 0
handle:  dw 0
saved:   dw 0
block:   dw 0                       ; the environment: this one's
         dw tail, 0
         dw 0x5C, 0                 ; the FCBs of this program's PSP
         dw 0x6C, 0
tail:    times 130 db 0
         times 256 db 0
stack_top:
