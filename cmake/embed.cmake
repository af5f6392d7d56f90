# zobrin_embed(<target> <symbol> <file>): puts the bytes of <file> into
# <target> between the symbols zobrin_embed_<symbol>_begin and _end.
# The assembler reads the file itself (.incbin), so large files cost nothing
# at configure time; OBJECT_DEPENDS rebuilds the object when the file changes.
function(zobrin_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(ZOBRIN_NOTE_GNU_STACK "")
  else()
    set(section ".section .rodata")
    set(ZOBRIN_NOTE_GNU_STACK "  .section .note.GNU-stack,\"\",@progbits")
  endif()
  file(CONFIGURE OUTPUT "${asm}" CONTENT "  ${section}
  .global zobrin_embed_${symbol}_begin
  .global zobrin_embed_${symbol}_end
  .balign 16
zobrin_embed_${symbol}_begin:
  .incbin \"${file}\"
zobrin_embed_${symbol}_end:
  .byte 0
@ZOBRIN_NOTE_GNU_STACK@
" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}" LANGUAGE ASM)
  target_sources(${target} PRIVATE "${asm}")
endfunction()
