/* Bank 0 of a container holds the firmware from address 0; its last 16
 * bytes, 0xFFF0 to 0xFFFF, are the signature block that Krmpack stamps, so
 * the flash the firmware may fill ends at 0xFFEF. */
MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 0xFFF0
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 8K
}
ENTRY(reset)
SECTIONS
{
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
  .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
