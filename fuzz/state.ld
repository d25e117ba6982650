/* The fuzz build's link: the editor's own data (libpeltix_*.a, built
   with a section per object) in two ranges, initialised and zeroed,
   peltix_data_start to peltix_data_end and peltix_bss_start to
   peltix_bss_end, that the harness puts back before each run; and its
   code in another, peltix_code_start to peltix_code_end, so the harness's
   file guard tells a call made by the editor from one made by libFuzzer. */
SECTIONS
{
  .peltix_data : ALIGN(64)
  {
    peltix_data_start = .;
    *libpeltix_*.a:*(.data .data.*)
    . = ALIGN(64);
    peltix_data_end = .;
  }
}
INSERT BEFORE .data;
SECTIONS
{
  .peltix_bss (NOLOAD) : ALIGN(64)
  {
    peltix_bss_start = .;
    *libpeltix_*.a:*(.bss .bss.* COMMON)
    . = ALIGN(64);
    peltix_bss_end = .;
  }
}
INSERT BEFORE .bss;
SECTIONS
{
  .peltix_code :
  {
    peltix_code_start = .;
    *libpeltix_*.a:*(.text .text.*)
    peltix_code_end = .;
  }
}
INSERT BEFORE .text;
