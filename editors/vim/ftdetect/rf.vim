" rfpp: C++ with refinements.
autocmd BufRead,BufNewFile *.rf setfiletype rf
