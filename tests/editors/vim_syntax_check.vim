" Checks the syntax groups of syntax_sample.rf, opened in the current
" buffer: each entry is line, column and the group expected there. Writes
" the differences to the file named by g:result; quits with status 1 when
" there are any.
let s:expected = [
      \ [4, 5, 'rfUse'],
      \ [4, 14, 'cCommentL'],
      \ [6, 1, 'rfHeader'],
      \ [6, 4, 'rfHeader'],
      \ [7, 16, 'cppString'],
      \ [8, 1, 'rfClose'],
      \ [9, 2, 'rfHeader'],
      \ [9, 8, 'cBlock'],
      \ [9, 10, 'rfClose'],
      \ ]
let s:differences = []
for [s:line, s:column, s:group] in s:expected
  let s:found = synIDattr(synID(s:line, s:column, 0), 'name')
  if s:found !=# s:group
    call add(s:differences, s:line . ':' . s:column . ': ' . s:found . ', expected ' . s:group)
  endif
endfor
call writefile(s:differences, g:result)
if empty(s:differences)
  qall!
endif
cquit!
