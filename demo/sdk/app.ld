/* Layout of an application linked for the image converter: code and read-only data from
   the link base, then the writable data (where a split image's data part begins), then
   the import labels, which take addresses but are never stored. */
ENTRY(_start)
SECTIONS
{
  . = 0x00010000;
  .text : { KEEP(*(.text.entry)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  . = ALIGN(16);
  .data : { *(.data .data.*) }
  .bss : { *(.bss .bss.*) *(COMMON) }
  . = ALIGN(4);
  .n7q.imports (NOLOAD) : { *(.n7q.imports) }
  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.interp) *(.dynamic) }
}
