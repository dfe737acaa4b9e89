/* SPDX-License-Identifier: MIT */
/* The BBC micro:bit as qemu-system-arm -M microbit models it: an nRF51822,
 * a Cortex-M0 with 256 KiB of flash in 1 KiB pages at 0x00000000 and 16 KiB
 * of RAM at 0x20000000. What the updater needs of it: flash erased and
 * programmed through the NVMC, a clock, text out, the link the update comes
 * over and an exit through semihosting (the board has no display here), and
 * a reset that stands for a power cut. */
#ifndef UPDATER_BOARD_H
#define UPDATER_BOARD_H

#include <stddef.h>
#include <stdint.h>

#define BOARD_FLASH_SIZE 0x40000u
#define BOARD_PAGE_SIZE 1024u

/* Sets a page of flash (its address a multiple of BOARD_PAGE_SIZE) to 0xFF. */
void board_erase_page(uint32_t address);

/* Programs n bytes (a multiple of 4) at a word-aligned flash address, a word
 * at a time in rising order: a power cut leaves the first words programmed
 * and the rest as they were. Flash bits only go from 1 to 0: the words must
 * have been erased. */
void board_program(uint32_t address, const void* words, size_t n);

/* Pages erased and words programmed since this boot. */
uint32_t board_pages_erased(void);
uint32_t board_words_programmed(void);

/* The most stack this boot has used so far, in bytes. */
uint32_t board_stack_used(void);

/* TIMER0 counting at 16 MHz of the machine's time, from boot; 32 bits. Under
 * qemu's -icount shift=0 every instruction takes 1 ns of that time, so a tick
 * is 62.5 instructions. */
uint32_t board_ticks(void);

/* Ticks taken by a loop of BOARD_CLOCK_CHECK_INSTRUCTIONS instructions (a
 * multiple of its three a turn): how the clock relates to instructions on
 * this run. */
#define BOARD_CLOCK_CHECK_INSTRUCTIONS 3000000u
uint32_t board_clock_check(void);

/* Text to the host (semihosting), printf-like: %s, %c, %u and %X, with a
 * width and 0 flag for numbers and an l for long. */
void board_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The link the update comes over, here a file of the host's read through
 * semihosting: opened by name (-1 where it cannot be), read from any offset
 * in pieces. board_read gives the bytes read, fewer at the file's end. */
int board_link_open(const char* name);
size_t board_link_read(int link, uint32_t offset, void* to, size_t n);

/* Ends the run: qemu exits with status 0 when ok, else 1. */
void board_exit(int ok) __attribute__((noreturn));

/* The power goes: a system reset. RAM keeps nothing the program relies on
 * (the start-up code clears it), the flash keeps what was programmed. */
void board_power_cut(void) __attribute__((noreturn));

#endif
