/* SPDX-License-Identifier: MIT */
/* The updater on the micro:bit's nRF51822: 256 KiB of flash, 16 KiB of RAM.
 * The program takes flash from 0 up to 0x1D400; the pages
 * above (updater.c) are the updater's to erase and program. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 0x1D400
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}

ENTRY(board_reset)

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
  } > FLASH

  .data :
  {
    board_data_start = .;
    *(.data*)
    . = ALIGN(4);
    board_data_end = .;
  } > RAM AT > FLASH
  board_data_load = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    board_bss_start = .;
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    board_bss_end = .;
  } > RAM

  board_ram_end = ORIGIN(RAM) + LENGTH(RAM);
  board_stack_top = board_ram_end;
}
