-- What both Neovim tests use: failures collected, requests asked and
-- waited for, positions made. Loaded with dofile(), returns a table.
local M = { failures = {} }

function M.check(ok, what)
  if not ok then
    table.insert(M.failures, what)
  end
end

-- Writes the failures to WORK/failures and quits, with status 1 when there
-- are any.
function M.finish(work)
  vim.fn.writefile(M.failures, work .. '/failures')
  vim.cmd(#M.failures == 0 and 'qall!' or 'cquit!')
end

-- The result of the first server that answers the request.
function M.request(buffer, method, params)
  local answers = vim.lsp.buf_request_sync(buffer, method, params, 10000) or {}
  for _, answer in pairs(answers) do
    return answer.result
  end
end

function M.position(buffer, line, character)
  return { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = line, character = character } }
end

return M
