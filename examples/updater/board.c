/* SPDX-License-Identifier: MIT */
/* The micro:bit's start-up code and the peripherals the updater uses, as
 * qemu models them (see board.h). */
#include "board.h"

#include <stdarg.h>

#define REG(address) (*(volatile uint32_t*)(address))

/* The flash controller (NVMC). */
#define NVMC_READY REG(0x4001E400u)
#define NVMC_CONFIG REG(0x4001E504u)
#define NVMC_ERASEPAGE REG(0x4001E508u)
#define NVMC_CONFIG_READ 0u
#define NVMC_CONFIG_WRITE 1u
#define NVMC_CONFIG_ERASE 2u

/* TIMER0, the clock. */
#define TIMER0_START REG(0x40008000u)
#define TIMER0_CLEAR REG(0x4000800Cu)
#define TIMER0_CAPTURE0 REG(0x40008040u)
#define TIMER0_MODE REG(0x40008504u)
#define TIMER0_BITMODE REG(0x40008508u)
#define TIMER0_PRESCALER REG(0x40008510u)
#define TIMER0_CC0 REG(0x40008540u)

/* The Cortex-M0's reset request. */
#define SCB_AIRCR REG(0xE000ED0Cu)
#define AIRCR_SYSRESETREQ 0x05FA0004u

/* Semihosting: the operation in r0, its argument in r1, BKPT 0xAB. */
#define SYS_OPEN 0x01
#define SYS_WRITE0 0x04
#define SYS_READ 0x06
#define SYS_SEEK 0x0A
#define SYS_EXIT 0x18
#define OPEN_READ_BINARY 1
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u
#define ADP_STOPPED_RUN_TIME_ERROR 0x20023u

/* From the linker script (microbit.ld). */
extern uint32_t board_data_load[], board_data_start[], board_data_end[];
extern uint32_t board_bss_start[], board_bss_end[];
extern uint32_t board_ram_end[];
/* The stack's top: a symbol of the linker script, declared as a function so
 * that it sits in the vector table without a cast. */
extern void board_stack_top(void);

int main(void);

#define STACK_PATTERN 0x57A5C0DEu

static uint32_t pages_erased;
static uint32_t words_programmed;

static int Semihost(int operation, const void* argument) {
  register int r0 __asm__("r0") = operation;
  register const void* r1 __asm__("r1") = argument;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

static void WaitReady(void) {
  while (NVMC_READY == 0u) {
  }
}

void board_erase_page(uint32_t address) {
  NVMC_CONFIG = NVMC_CONFIG_ERASE;
  NVMC_ERASEPAGE = address;
  WaitReady();
  NVMC_CONFIG = NVMC_CONFIG_READ;
  ++pages_erased;
}

void board_program(uint32_t address, const void* words, size_t n) {
  const uint32_t* from = (const uint32_t*)words;
  volatile uint32_t* to = (volatile uint32_t*)address;
  size_t k;
  NVMC_CONFIG = NVMC_CONFIG_WRITE;
  for (k = 0; k < n / 4u; ++k) {
    to[k] = from[k];
    WaitReady();
  }
  NVMC_CONFIG = NVMC_CONFIG_READ;
  words_programmed += (uint32_t)(n / 4u);
}

uint32_t board_pages_erased(void) {
  return pages_erased;
}

uint32_t board_words_programmed(void) {
  return words_programmed;
}

uint32_t board_stack_used(void) {
  const uint32_t* at = board_bss_end;
  while (at < board_ram_end && *at == STACK_PATTERN) ++at;
  return (uint32_t)(board_ram_end - at) * 4u;
}

static size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

int board_link_open(const char* name) {
  const uint32_t args[3] = {(uint32_t)name, OPEN_READ_BINARY, (uint32_t)Length(name)};
  return Semihost(SYS_OPEN, args);
}

size_t board_link_read(int link, uint32_t offset, void* to, size_t n) {
  const uint32_t seek[2] = {(uint32_t)link, offset};
  const uint32_t read[3] = {(uint32_t)link, (uint32_t)to, (uint32_t)n};
  if (Semihost(SYS_SEEK, seek) != 0) return 0;
  /* SYS_READ gives the bytes it could not read. */
  return n - (size_t)Semihost(SYS_READ, read);
}

uint32_t board_ticks(void) {
  TIMER0_CAPTURE0 = 1u;
  return TIMER0_CC0;
}

uint32_t board_clock_check(void) {
  const uint32_t start = board_ticks();
  /* Three instructions a turn; setting up and reading the clock add a few,
   * well below a tick. */
  __asm__ volatile(
      ".syntax unified\n"
      "  movs r2, #0\n"
      "  ldr r3, =%0\n"
      "1: adds r2, r2, #1\n"
      "  cmp r2, r3\n"
      "  bne 1b\n"
      :
      : "i"(BOARD_CLOCK_CHECK_INSTRUCTIONS / 3u)
      : "r2", "r3", "cc");
  return board_ticks() - start;
}

/* board_printf's line, written out at each end of line and when full. */
static char line[96];
static size_t line_fill;

static void Flush(void) {
  line[line_fill] = '\0';
  Semihost(SYS_WRITE0, line);
  line_fill = 0;
}

static void Put(char c) {
  line[line_fill++] = c;
  if (c == '\n' || line_fill == sizeof line - 1u) Flush();
}

static void PutNumber(unsigned long value, unsigned base, unsigned width, char pad) {
  char digits[12];
  unsigned n = 0;
  do {
    const unsigned d = (unsigned)(value % base);
    digits[n++] = (char)(d < 10u ? '0' + d : 'A' + d - 10u);
    value /= base;
  } while (value != 0u);
  while (width > n) {
    Put(pad);
    --width;
  }
  while (n > 0u) Put(digits[--n]);
}

void board_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  for (; *format != '\0'; ++format) {
    unsigned width = 0;
    char pad = ' ';
    int is_long = 0;
    if (*format != '%') {
      Put(*format);
      continue;
    }
    ++format;
    if (*format == '0') pad = '0';
    while (*format >= '0' && *format <= '9') width = width * 10u + (unsigned)(*format++ - '0');
    if (*format == 'l') {
      is_long = 1;
      ++format;
    }
    switch (*format) {
      case 's': {
        const char* s = va_arg(args, const char*);
        while (*s != '\0') Put(*s++);
        break;
      }
      case 'c':
        Put((char)va_arg(args, int));
        break;
      case 'u':
      case 'X': {
        const unsigned long value = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned);
        PutNumber(value, *format == 'u' ? 10u : 16u, width, pad);
        break;
      }
      default:
        Put('%');
        Put(*format);
        break;
    }
  }
  va_end(args);
}

void board_exit(int ok) {
  if (line_fill > 0u) Flush();
  for (;;) {
    /* On AArch32 the argument is the reason itself: an application exit
     * gives status 0, any other reason status 1. */
    Semihost(SYS_EXIT,
             (const void*)(ok ? ADP_STOPPED_APPLICATION_EXIT : ADP_STOPPED_RUN_TIME_ERROR));
  }
}

void board_power_cut(void) {
  if (line_fill > 0u) Flush();
  __asm__ volatile("dsb" ::: "memory");
  SCB_AIRCR = AIRCR_SYSRESETREQ;
  for (;;) {
  }
}

/* After a reset: the variables set up, the clock started, then main. */
void board_reset(void) {
  const uint32_t* from = board_data_load;
  uint32_t* to;
  uint32_t* sp;
  for (to = board_data_start; to < board_data_end;) *to++ = *from++;
  for (to = board_bss_start; to < board_bss_end;) *to++ = 0u;
  /* The free RAM below this function's frame gets a pattern, so that
   * board_stack_used can tell how deep the stack went. */
  __asm__ volatile("mov %0, sp" : "=r"(sp));
  for (to = board_bss_end; to < sp - 16; ++to) *to = STACK_PATTERN;
  TIMER0_MODE = 0u;      /* timer */
  TIMER0_BITMODE = 3u;   /* 32 bits */
  TIMER0_PRESCALER = 0u; /* 16 MHz */
  TIMER0_CLEAR = 1u;
  TIMER0_START = 1u;
  board_exit(main() == 0);
}

/* A fault ends the run rather than hanging it. */
static void HardFault(void) {
  board_printf("hard fault\n");
  board_exit(0);
}

/* The vector table, at address 0: the stack's top, then the handlers. */
__attribute__((section(".vectors"), used)) static void (*const vectors[16])(void) = {
    board_stack_top, board_reset, HardFault, HardFault};
