-- Neovim's own LSP client with rfpp's language server and clangd behind it:
-- the C++ inside a .rf buffer. Run by neovim-test like neovim_test.lua,
-- in a folder of its own.
local rfpp = os.getenv('RFPP')
local work = os.getenv('WORK')
local helpers = dofile(os.getenv('TESTS') .. '/lsp_helpers.lua')
local check, request, position = helpers.check, helpers.request, helpers.position

-- Asks until the answer satisfies `accept` (clangd answers once it has read
-- the translation).
local function ask_until(buffer, method, params, accept)
  local answer
  vim.wait(20000, function()
    answer = request(buffer, method, params)
    return accept(answer)
  end, 200)
  return answer
end

local ok, problem = pcall(function()
  vim.fn.writefile({ '#pragma once', 'inline int twice(int x)', '{', '    return 2 * x;', '}' }, work .. '/util.h')
  vim.fn.writefile({
    '#include <cstdio>',
    '#include <string>',
    '#include "util.h"',
    'static int thrice(int x)',
    '{',
    '    return 3 * x;',
    '}',
    'int main()',
    '{',
    '    std::string greeting = "hello";',
    '    int count = twice(1);',
    '    report',
    '    report',
    '    return 0;',
    '.report',
    '    std::printf("%s %d", greeting.c_str(), thrice(count));',
    '.',
    '}',
  }, work .. '/prog.rf')
  require('rfpp').setup({ cmd = { rfpp, '--language-server' }, root_dir = work })
  vim.cmd('edit ' .. work .. '/prog.rf')
  local prog = vim.api.nvim_get_current_buf()
  check(vim.wait(10000, function() return #vim.lsp.buf_get_clients(prog) > 0 end), 'the server is attached')

  -- Completion in the body offers the function's local variable.
  -- (Lines from 0: the body's printf is line 15.)
  local items = ask_until(prog, 'textDocument/completion', position(prog, 15, 50), function(answer)
    for _, item in ipairs((answer and (answer.items or answer)) or {}) do
      if vim.trim(item.label) == 'greeting' then return true end
    end
    return false
  end)
  check(items ~= nil and #(items.items or items) > 1, 'completion offers greeting: ' .. vim.inspect(items):sub(1, 300))

  -- Hover on the std:: call shows its signature.
  local hover = ask_until(prog, 'textDocument/hover', position(prog, 15, 10), function(answer)
    return answer ~= nil and vim.inspect(answer):find('printf') ~= nil
  end)
  check(hover ~= nil and vim.inspect(hover):find('int') ~= nil, 'hover on std::printf: ' .. vim.inspect(hover))

  -- Definition of the function called from the body: its .rf line.
  local definition = ask_until(prog, 'textDocument/definition', position(prog, 15, 45), function(answer)
    return answer ~= nil and #answer > 0
  end) or {}
  local target = definition[1] or {}
  check(target.uri == vim.uri_from_bufnr(prog) and target.range.start.line == 3,
    'definition of thrice: ' .. vim.inspect(definition))

  -- The body is used twice: the variable it uses has one reference there.
  local params = position(prog, 9, 18)
  params.context = { includeDeclaration = true }
  local references = ask_until(prog, 'textDocument/references', params, function(answer)
    return answer ~= nil and #answer >= 2
  end) or {}
  check(#references == 2, 'the declaration and one use: ' .. vim.inspect(references))

  -- A type error typed into the body, not written: clangd's diagnostic at
  -- its .rf line and column.
  vim.api.nvim_buf_set_lines(prog, 16, 16, true, { '    count = greeting;' })
  local found
  check(vim.wait(30000, function()
    for _, d in ipairs(vim.diagnostic.get(prog)) do
      if d.source == 'clangd' then
        found = d
        return true
      end
    end
    return false
  end, 100), 'a diagnostic from clangd')
  check(found ~= nil and found.lnum == 16 and found.col == 12 and found.severity == vim.diagnostic.severity.ERROR,
    'the type error at 16:12: ' .. vim.inspect(found))
  check(vim.bo[prog].modified, 'the buffer is not written')
end)
check(ok, tostring(problem))
helpers.finish(work)
