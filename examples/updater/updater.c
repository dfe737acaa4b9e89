/* SPDX-License-Identifier: MIT */
/* An updater on a Cortex-M0 board (the BBC micro:bit, under qemu), on the
 * reader library's small build. The update comes over a link (here a file of
 * the host's, read through semihosting in pieces of 4 KiB): a header that
 * carries the image CRC-32 the update's maker gave it, then the Krmpack
 * container. The updater puts the image into flash slot B:
 *
 *   1. verify: the whole container through the reader with out NULL: the
 *      image bytes are dropped; on a fault, or an image CRC-32 other than the
 *      one the update carries, it stops here, before any flash is erased;
 *   2. program: the container again, the image decoded into a 1 KiB page
 *      buffer; each full page is erased and programmed into the slot, read
 *      back, and then the reader's state is saved in the journal;
 *   3. after a power cut, the journal's last whole record gives the pages
 *      programmed and the reader's state after them: the state is loaded
 *      into the reader and, where krmr_resumable says it can go on from
 *      there, the reading goes on from krmr_container_bytes();
 *   4. at the end the reader's verdict and image CRC-32, and the CRC-32 of
 *      the slot as it reads back (krmr_crc32_update, the check a bootloader
 *      makes at every boot), are held to the one the update carries, and
 *      only then does the boot record name slot B.
 * Each pass prints the instructions it took per image byte (under qemu's
 * -icount shift=0, where a ns of the board's clock is an instruction): the
 * reader's calls alone, and the programming pass whole, flash work included.
 *
 * Flash, in 1 KiB pages:
 *   0x00000  this program (microbit.ld)
 *   0x1D400  the power cut's mark (below)
 *   0x1D800  the journal: 9 pages of records, one after each page programmed
 *   0x1FC00  the boot record: the slot to boot
 *   0x20000  slot B: 128 pages, the image
 * Slot A, the firmware that runs until the switch, has no room of its own:
 * 256 KiB of flash hold the updater and one 128 KiB slot. Its part here is
 * the boot record's default.
 *
 * The build sets KRM_LINK, the name of the host's file the update comes
 * from, and where the power goes: while slot page CUT_PAGE is programmed, or
 * (CUT_IN_RECORD 1) while its journal record is written; CUT_PAGE past the
 * slot's last page: never. It goes once on a board: a word of flash, the
 * mark, notes that it went. */
#include "board.h"
#include "krm_reader.h"

#ifndef KRM_LINK
#error "the build names the host's file the update comes from (KRM_LINK)"
#endif
#ifndef CUT_PAGE
#define CUT_PAGE 70u
#endif
#ifndef CUT_IN_RECORD
#define CUT_IN_RECORD 0
#endif

#define PAGE BOARD_PAGE_SIZE
#define CUT_MARK 0x1D400u
#define JOURNAL 0x1D800u
#define JOURNAL_SIZE (9u * PAGE)
#define BOOT_RECORD 0x1FC00u
#define SLOT_B 0x20000u
#define SLOT_PAGES (KRMR_IMAGE_SIZE / PAGE)

#define LINK_TAG 0x554D524Bu   /* "KRMU" */
#define RECORD_TAG 0x4A4D524Bu /* "KRMJ" */
#define BOOT_TAG 0x544F4F42u   /* "BOOT" */
#define CUT_TAG 0x54554343u    /* "CCUT" */
#define ERASED_WORD 0xFFFFFFFFu

/* What the link delivers first: the update's own facts, then the container. */
typedef struct link_header {
  uint32_t tag;   /* LINK_TAG */
  uint32_t image; /* the image CRC-32 the update carries (its manifest's) */
  uint32_t size;  /* the container's bytes, which follow */
  uint32_t check; /* CRC-32 of the bytes above */
} link_header;

/* A journal record: written after each slot page is programmed. */
typedef struct record {
  uint32_t tag;      /* RECORD_TAG; ERASED_WORD where no record was begun */
  uint32_t update;   /* the image CRC-32 the update carries: which update it belongs to */
  uint32_t pages;    /* slot pages programmed */
  krmr_reader state; /* the reader's state once the last of them was full */
  uint32_t check;    /* CRC-32 of the bytes above; programmed last */
} record;

#define JOURNAL_RECORDS (JOURNAL_SIZE / sizeof(record))
/* Room for a record per page, and for records cut short by power cuts. */
typedef char journal_holds_an_update[JOURNAL_RECORDS >= SLOT_PAGES + 8u ? 1 : -1];
typedef char records_are_words[sizeof(record) % 4u == 0u ? 1 : -1];

/* The boot record. */
typedef struct boot_record {
  uint32_t tag;   /* BOOT_TAG */
  uint32_t slot;  /* 'B' */
  uint32_t image; /* the image CRC-32 the slot holds */
  uint32_t check; /* CRC-32 of the bytes above */
} boot_record;

static krmr_reader reader;
static union {
  uint32_t words[PAGE / 4u];
  uint8_t bytes[PAGE];
} page;
/* The link's last piece. */
static uint8_t piece[4096];
static int link;
static link_header update;
/* The journal's first record never begun. */
static uint32_t next_record;
/* Ticks of the clock that the reader's calls took in this pass. */
static uint32_t reader_ticks;

static uint32_t Crc32(const void* p, size_t n) {
  return krmr_crc32_update(0u, p, n);
}

static void Copy(void* to, const void* from, size_t n) {
  uint8_t* t = (uint8_t*)to;
  const uint8_t* f = (const uint8_t*)from;
  while (n-- > 0u) *t++ = *f++;
}

/* The next piece of the container from its offset `at` on, into piece; its
 * size (0 at the container's end). */
static size_t Receive(uint32_t at) {
  const uint32_t left = update.size - at;
  return board_link_read(link, (uint32_t)sizeof update + at, piece,
                         left < sizeof piece ? left : sizeof piece);
}

/* krmr_feed and krmr_finish, their time added to reader_ticks. */
static krmr_status Feed(const uint8_t* in, size_t in_size, size_t* used, uint8_t* out,
                        size_t out_size, size_t* made) {
  const uint32_t start = board_ticks();
  const krmr_status s = krmr_feed(&reader, in, in_size, used, out, out_size, made);
  reader_ticks += board_ticks() - start;
  return s;
}

static krmr_status Finish(void) {
  const uint32_t start = board_ticks();
  const krmr_status s = krmr_finish(&reader);
  reader_ticks += board_ticks() - start;
  return s;
}

/* Ticks of the 16 MHz clock in ns: 62.5 each (up to 2^32 / 125 ticks, 2 s). */
static uint32_t Ns(uint32_t ticks) {
  return ticks * 125u / 2u;
}

/* "X.Y ns per image byte" for the time something took over bytes. */
static void PrintPerByte(uint32_t ticks, uint32_t bytes) {
  const uint32_t ns = Ns(ticks);
  board_printf("%lu.%lu ns per image byte", (unsigned long)(ns / bytes),
               (unsigned long)(ns % bytes * 10u / bytes));
}

static void PrintFault(const char* pass) {
  const krmr_fault f = krmr_fault_of(&reader);
  board_printf("%s: invalid: %s at offset 0x%lX bit %u, after %lu image bytes\n", pass,
               krmr_fault_name(f.kind), (unsigned long)f.offset, f.bit,
               (unsigned long)f.image_offset);
}

/* Prints three CRC-32s; whether the image's is the one the update carries. */
static int Expected(const char* what, uint32_t image, uint32_t bank0, uint32_t bank1) {
  board_printf("%s: CRC-32 image %08lX, bank 0 %08lX, bank 1 %08lX\n", what, (unsigned long)image,
               (unsigned long)bank0, (unsigned long)bank1);
  if (image == update.image) return 1;
  board_printf("%s: image CRC-32 %08lX, not the %08lX the update carries\n", what,
               (unsigned long)image, (unsigned long)update.image);
  return 0;
}

static int ReaderCrcsExpected(const char* what) {
  return Expected(what, krmr_crc32(&reader, KRMR_CRC_IMAGE), krmr_crc32(&reader, KRMR_CRC_BANK0),
                  krmr_crc32(&reader, KRMR_CRC_BANK1));
}

/* 1. The whole container through the reader, a piece at a time, out NULL and
 * the room unlimited: the image bytes are dropped, the verdict and the
 * CRC-32s found as usual. */
static int Verify(void) {
  uint32_t at = 0;
  krmr_status status = KRMR_NEED_INPUT;
  krmr_init(&reader);
  reader_ticks = 0;
  while (status == KRMR_NEED_INPUT && at < update.size) {
    const size_t n = Receive(at);
    size_t used, made;
    if (n == 0u) break;
    status = Feed(piece, n, &used, NULL, SIZE_MAX, &made);
    at += (uint32_t)used;
  }
  if (Finish() != KRMR_VALID) {
    PrintFault("verify");
    return 0;
  }
  board_printf("verify: valid; the reader's calls: ");
  PrintPerByte(reader_ticks, KRMR_IMAGE_SIZE);
  board_printf("\n");
  return ReaderCrcsExpected("verify");
}

/* The journal's last whole record of this update: its state is loaded into
 * the reader and, if the reader can resume from it (krmr_resumable) at the
 * page after the record's pages, those pages are returned; 0 where there is
 * no such record. Finds the first record never begun. */
static uint32_t Resume(void) {
  const record* last = NULL;
  uint32_t k;
  for (k = 0; k < JOURNAL_RECORDS; ++k) {
    const record* r = (const record*)(JOURNAL + k * sizeof(record));
    if (r->tag == ERASED_WORD) break;
    if (r->tag == RECORD_TAG && r->update == update.image &&
        r->check == Crc32(r, sizeof(record) - 4u) && r->pages <= SLOT_PAGES) {
      last = r;
    }
  }
  next_record = k;
  if (last == NULL) return 0u;
  Copy(&reader, &last->state, sizeof reader);
  if (!krmr_resumable(&reader) || krmr_image_bytes(&reader) != last->pages * PAGE) return 0u;
  return last->pages;
}

static void StartJournal(void) {
  uint32_t at;
  for (at = JOURNAL; at < JOURNAL + JOURNAL_SIZE; at += PAGE) board_erase_page(at);
  next_record = 0u;
}

/* Whether the power goes now, while slot page `index` (in_record 0) or its
 * journal record (1) is written: once on a board, then the mark is set. */
static int PowerGoesNow(uint32_t index, int in_record) {
  static const uint32_t mark = CUT_TAG;
  if (index != CUT_PAGE || in_record != CUT_IN_RECORD || *(const uint32_t*)CUT_MARK == mark) {
    return 0;
  }
  board_erase_page(CUT_MARK);
  board_program(CUT_MARK, &mark, sizeof mark);
  return 1;
}

/* The reader's state after `pages` slot pages, into the journal's next
 * record. */
static void Save(uint32_t pages) {
  record r;
  const uint32_t at = JOURNAL + next_record * (uint32_t)sizeof(record);
  if (next_record == JOURNAL_RECORDS) {
    board_printf("journal full\n");
    board_exit(0);
  }
  r.tag = RECORD_TAG;
  r.update = update.image;
  r.pages = pages;
  Copy(&r.state, &reader, sizeof reader);
  r.check = Crc32(&r, sizeof r - 4u);
  ++next_record;
  if (PowerGoesNow(pages - 1u, 1)) {
    board_program(at, &r, sizeof r / 2u);
    board_printf("power cut while the journal record of page %lu is written\n",
                 (unsigned long)(pages - 1u));
    board_power_cut();
  }
  board_program(at, &r, sizeof r);
}

/* The page buffer into slot page `index`, then the journal record. */
static void WritePage(uint32_t index) {
  const uint32_t at = SLOT_B + index * PAGE;
  const uint8_t* flash = (const uint8_t*)at;
  uint32_t k;
  board_erase_page(at);
  if (PowerGoesNow(index, 0)) {
    board_program(at, page.words, PAGE / 2u);
    board_printf("power cut while slot page %lu is programmed, half of it done\n",
                 (unsigned long)index);
    board_power_cut();
  }
  board_program(at, page.words, PAGE);
  for (k = 0; k < PAGE; ++k) {
    if (flash[k] != page.bytes[k]) {
      board_printf("slot page %lu reads back wrong at byte %lu\n", (unsigned long)index,
                   (unsigned long)k);
      board_exit(0);
    }
  }
  Save(index + 1u);
}

/* 2. The image into slot B from page `pages` on, the reader standing where
 * the last of the pages before was full. */
static int Program(uint32_t pages) {
  const uint32_t first = pages;
  const uint32_t start = board_ticks();
  size_t fill = 0;
  krmr_status status = KRMR_NEED_INPUT;
  size_t used, made;
  reader_ticks = 0;
  board_printf("program: slot B from page %lu, container byte %lu\n", (unsigned long)pages,
               (unsigned long)krmr_container_bytes(&reader));
  while (status != KRMR_FAULT && krmr_container_bytes(&reader) < update.size) {
    const uint32_t at = krmr_container_bytes(&reader);
    const size_t n = Receive(at);
    size_t taken = 0;
    if (n == 0u) break;
    do {
      status = Feed(piece + taken, n - taken, &used, page.bytes + fill, PAGE - fill, &made);
      taken += used;
      fill += made;
      if (fill == PAGE) {
        WritePage(pages++);
        fill = 0;
      }
    } while (status == KRMR_NEED_ROOM);
  }
  while ((status = Finish()) == KRMR_NEED_ROOM) {
    Feed(NULL, 0, &used, page.bytes + fill, PAGE - fill, &made);
    fill += made;
    if (fill == PAGE) {
      WritePage(pages++);
      fill = 0;
    }
  }
  if (status != KRMR_VALID) {
    PrintFault("program");
    return 0;
  }
  board_printf("program: valid, pages %lu to %lu; the reader's calls: ", (unsigned long)first,
               (unsigned long)(pages - 1u));
  PrintPerByte(reader_ticks, (pages - first) * PAGE);
  board_printf("; the pass, flash work included: ");
  PrintPerByte(board_ticks() - start, (pages - first) * PAGE);
  board_printf("\n");
  return ReaderCrcsExpected("program");
}

/* 4. Slot B as it reads back, checked as a bootloader checks it at every
 * boot, then the switch. */
static int Switch(void) {
  const uint8_t* slot = (const uint8_t*)SLOT_B;
  const uint32_t start = board_ticks();
  const uint32_t bank0 = krmr_crc32_update(0u, slot, KRMR_BANK_SIZE);
  const uint32_t image = krmr_crc32_update(bank0, slot + KRMR_BANK_SIZE, KRMR_BANK_SIZE);
  const uint32_t ticks = board_ticks() - start;
  boot_record b;
  board_printf("boot check: krmr_crc32_update over slot B, ");
  PrintPerByte(ticks, KRMR_IMAGE_SIZE);
  board_printf("\n");
  if (!Expected("slot B reads back", image, bank0, Crc32(slot + KRMR_BANK_SIZE, KRMR_BANK_SIZE))) {
    return 0;
  }
  b.tag = BOOT_TAG;
  b.slot = 'B';
  b.image = image;
  b.check = Crc32(&b, sizeof b - 4u);
  board_erase_page(BOOT_RECORD);
  board_program(BOOT_RECORD, &b, sizeof b);
  board_printf("boot record: slot B, image CRC-32 %08lX\n", (unsigned long)b.image);
  return 1;
}

/* The link and the update's header. */
static int Connect(void) {
  link = board_link_open(KRM_LINK);
  if (link < 0 || board_link_read(link, 0u, &update, sizeof update) != sizeof update ||
      update.tag != LINK_TAG || update.check != Crc32(&update, sizeof update - 4u)) {
    board_printf("updater: no update on the link\n");
    return 0;
  }
  board_printf("updater: container of %lu bytes; the update carries image CRC-32 %08lX\n",
               (unsigned long)update.size, (unsigned long)update.image);
  return 1;
}

static int Update(void) {
  uint32_t pages;
  if (!Connect()) return 0;
  board_printf("clock: %lu instructions in %lu ns\n", (unsigned long)BOARD_CLOCK_CHECK_INSTRUCTIONS,
               (unsigned long)Ns(board_clock_check()));
  pages = Resume();
  if (pages > 0u) {
    board_printf("journal: %lu pages of this update programmed; resuming\n", (unsigned long)pages);
    return Program(pages) && Switch();
  }
  board_printf("journal: no update under way\n");
  if (!Verify()) return 0;
  StartJournal();
  krmr_init(&reader);
  return Program(0u) && Switch();
}

int main(void) {
  const int ok = Update();
  board_printf("%s; this boot: %lu pages erased, %lu words programmed\n",
               ok ? "updated" : "not updated", (unsigned long)board_pages_erased(),
               (unsigned long)board_words_programmed());
  board_printf("stack: %lu bytes at most\n", (unsigned long)board_stack_used());
  return ok ? 0 : 1;
}
