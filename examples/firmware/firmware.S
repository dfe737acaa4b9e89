/* A firmware for a Cortex-M0+: the vector table (the initial stack pointer
 * and the reset handler), then a loop that counts in RAM. */
  .syntax unified
  .cpu cortex-m0plus
  .thumb

  .section .vectors, "a"
  .word __stack_top
  .word reset

  .text
  .global reset
  .thumb_func
reset:
  ldr r0, =counter
  movs r1, #0
1:
  adds r1, r1, #1
  str r1, [r0]
  b 1b

  .section .rodata
  .asciz "firmware 1.0"

  .bss
  .align 2
counter:
  .space 4
