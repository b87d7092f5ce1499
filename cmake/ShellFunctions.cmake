# agelist_shell_functions(README OUTDIR OUTVAR): writes agelist.bash,
# agelist.zsh and agelist.fish into OUTDIR from the code blocks of the
# README's section "Leaving AgeList in the listed directory" (the bash block
# serves bash and zsh), and sets OUTVAR to the three files. A README without
# the two blocks stops the configuration.
function(agelist_shell_functions readme outdir outvar)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  file(READ ${readme} text)
  set(heading "## Leaving AgeList in the listed directory")
  string(FIND "${text}" "${heading}" start)
  if(start LESS 0)
    message(FATAL_ERROR "${readme}: no section \"${heading}\"")
  endif()
  string(SUBSTRING "${text}" ${start} -1 section)
  string(LENGTH "${heading}" skip)
  string(SUBSTRING "${section}" ${skip} -1 rest)
  string(FIND "${rest}" "\n## " end)
  if(end GREATER 0)
    string(SUBSTRING "${rest}" 0 ${end} rest)
  endif()
  set(files)
  foreach(lang bash fish)
    string(REGEX MATCH "```${lang}\n([^`]*)```" block "${rest}")
    if(NOT block)
      message(FATAL_ERROR "${readme}: no ${lang} block under \"${heading}\"")
    endif()
    set(body "${CMAKE_MATCH_1}")
    if(lang STREQUAL "bash")
      set(shells bash zsh)
    else()
      set(shells fish)
    endif()
    foreach(shell ${shells})
      set(out ${outdir}/agelist.${shell})
      file(WRITE ${out}
        "# AgeList for ${shell}: Alt-F10 leaves the shell in the listed directory.\n"
        "# Source this file from the shell's start-up file.\n"
        "${body}")
      list(APPEND files ${out})
    endforeach()
  endforeach()
  set(${outvar} ${files} PARENT_SCOPE)
endfunction()
