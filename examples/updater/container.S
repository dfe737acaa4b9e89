/* SPDX-License-Identifier: MIT */
/* The container the updater takes, as it would lie in a download buffer:
 * the file named by KRM_CONTAINER, placed in flash by the build. */
  .section .rodata.krm_container, "a"
  .global krm_container, krm_container_end
  .balign 4
krm_container:
  .incbin KRM_CONTAINER
krm_container_end:
