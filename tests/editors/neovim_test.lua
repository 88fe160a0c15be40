-- Neovim's own LSP client with rfpp's language server, as a user has it
-- after require('rfpp').setup(): diagnostics, definition, references,
-- hover, symbols, and a rename applied, written and built.
-- Run by neovim-test, which sets RFPP (the binary) and WORK (a folder with
-- prog.rf and err.rf); writes failures to WORK/failures and quits with
-- status 1 when there are any.
local rfpp = os.getenv('RFPP')
local work = os.getenv('WORK')
local helpers = dofile(os.getenv('TESTS') .. '/lsp_helpers.lua')
local check, request, position = helpers.check, helpers.request, helpers.position

local function diagnostics_of(buffer)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(found, string.format('%s %d:%d', d.source, d.lnum, d.col))
  end
  table.sort(found)
  return table.concat(found, ', ')
end

local ok, problem = pcall(function()
  -- rfpp's own answers here; neovim_clangd_test.lua has clangd's.
  require('rfpp').setup({ cmd = { rfpp, '--language-server' }, root_dir = work, init_options = { clangd = false } })

  -- An rfpp error: the recursive use, on line 5 (from 0), column 8.
  vim.cmd('edit ' .. work .. '/err.rf')
  local err = vim.api.nvim_get_current_buf()
  check(vim.bo[err].filetype == 'rf', 'the filetype of a .rf is rf')
  check(vim.wait(10000, function() return #vim.diagnostic.get(err) > 0 end), 'diagnostics of err.rf')
  local first = vim.diagnostic.get(err)[1] or {}
  check(first.lnum == 5 and first.col == 8 and first.severity == vim.diagnostic.severity.ERROR,
    'the recursion error at 5:8: ' .. vim.inspect(first))

  -- The unused refinement at once; after :write, also the compiler's error
  -- in a refinement's body.
  vim.cmd('edit ' .. work .. '/prog.rf')
  local prog = vim.api.nvim_get_current_buf()
  check(vim.wait(10000, function() return #vim.diagnostic.get(prog) > 0 end), 'diagnostics of prog.rf')
  check(diagnostics_of(prog) == 'rfpp 10:0', 'the unused refinement: ' .. diagnostics_of(prog))
  vim.cmd('silent write')
  check(vim.wait(30000, function() return diagnostics_of(prog):find('compiler') ~= nil end),
    'the compiler error after :write')
  check(diagnostics_of(prog) == 'compiler 8:6, rfpp 10:0', 'both diagnostics: ' .. diagnostics_of(prog))

  -- Go to definition from the use of "report" on line 4.
  vim.api.nvim_win_set_cursor(0, { 5, 5 })
  vim.lsp.buf.definition()
  check(vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] == 8 end),
    'definition moves the cursor to the header on line 8: ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))

  local params = position(prog, 4, 5)
  params.context = { includeDeclaration = true }
  local references = request(prog, 'textDocument/references', params) or {}
  check(#references == 3, 'the header and two uses: ' .. vim.inspect(references))

  local hover = request(prog, 'textDocument/hover', position(prog, 4, 5)) or {}
  check(hover.contents and hover.contents.value:find('n %+= "text";') ~= nil, 'hover shows the body: ' .. vim.inspect(hover))

  local symbols = request(prog, 'textDocument/documentSymbol', { textDocument = { uri = vim.uri_from_bufnr(prog) } }) or {}
  local names = {}
  for _, symbol in ipairs(symbols) do
    table.insert(names, symbol.name)
    for _, child in ipairs(symbol.children or {}) do
      table.insert(names, child.name)
    end
  end
  check(table.concat(names, ' ') == 'main report unused', 'the outline: ' .. table.concat(names, ' '))

  -- Mend the error, rename "report" to "announce", write, build, run.
  vim.api.nvim_buf_set_lines(prog, 8, 9, true, { '    n += 0;' })
  vim.api.nvim_win_set_cursor(0, { 5, 5 })
  vim.lsp.buf.rename('announce')
  check(vim.wait(10000, function() return vim.api.nvim_buf_get_lines(prog, 7, 8, true)[1] == '.announce' end),
    'the rename is applied to the header')
  local lines = vim.api.nvim_buf_get_lines(prog, 0, -1, true)
  check(lines[5] == '    announce' and lines[6] == '    announce', 'and to both uses: ' .. table.concat(lines, ' | '))
  vim.cmd('silent write')
  local built = vim.fn.system({ rfpp, '-compiler', 'g++', '-o', work .. '/prog', work .. '/prog' })
  check(vim.v.shell_error == 0, 'the renamed program builds: ' .. built)
  vim.fn.system({ work .. '/prog' })
  check(vim.v.shell_error == 0, 'and runs')
end)
check(ok, tostring(problem))
helpers.finish(work)
