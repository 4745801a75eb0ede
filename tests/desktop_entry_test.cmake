# The menu entry speaks English by default and French where the desktop asks for it: each
# text an operator reads has an untagged English value and a [fr] one that differs from it.
file(STRINGS "${ENTRY}" lines)
foreach(key GenericName Comment)
  set(english "")
  set(french "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^${key}=(.+)$")
      set(english "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^${key}\\[fr\\]=(.+)$")
      set(french "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(english STREQUAL "" OR french STREQUAL "" OR english STREQUAL french)
    message(FATAL_ERROR "${key}: wants an English value and a different ${key}[fr] "
                        "(English '${english}', French '${french}')")
  endif()
endforeach()
