" Vim syntax file
" Language: C++ with refinements (rfpp)
"
" C++ as the cpp syntax colours it, and the refinements: a definition's
" header (a '.' at the start of a line and the name after it), the '.' that
" closes a definition at the end of its line, and each use of a name that a
" header in the buffer defines.

if exists("b:current_syntax")
  finish
endif

runtime! syntax/cpp.vim
unlet! b:current_syntax

" Where refinement syntax never applies: comments, strings, characters.
let s:outside = 'ALLBUT,cComment,cCommentL,cCommentStart,cString,cCppString,cppString,cppRawString,cCharacter,cSpecial,cSpecialCharacter,cTodo,rfHeader'

exe 'syn match rfHeader /^\.\s*[^ \t.]\S*/ containedin=' . s:outside
exe 'syn match rfClose /\.\ze[ \t]*$/ containedin=' . s:outside

" The names the headers of the buffer define, as keywords; made again when
" the text changes.
function! s:RfDefineUses() abort
  silent! syn clear rfUse
  let l:names = {}
  for l:line in getline(1, '$')
    let l:name = matchstr(l:line, '^\.\s*\zs\h\w*\ze\(\s\|$\)')
    if l:name !=# ''
      let l:names[l:name] = 1
    endif
  endfor
  if !empty(l:names)
    exe 'syn keyword rfUse ' . join(sort(keys(l:names))) . ' containedin=' . s:outside
  endif
endfunction

call s:RfDefineUses()
augroup rfpp_syntax
  autocmd! * <buffer>
  autocmd InsertLeave,TextChanged,BufWritePost <buffer> call s:RfDefineUses()
augroup END

hi def link rfHeader Function
hi def link rfClose Special
hi def link rfUse Function

let b:current_syntax = "rf"
