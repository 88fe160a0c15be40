-- rfpp's language server for .rf buffers in Neovim (0.7 or later).
--
--   require('rfpp').setup({
--     cmd = { 'rfpp', '--language-server' },     -- the default
--     init_options = { cxxFunctions = true },    -- as --cxx-functions
--     on_attach = function(client, bufnr) end,   -- your key mappings
--   })
--
-- One server runs per root folder (the current one unless `root_dir` is
-- given) and serves every .rf buffer there.
local M = {}

local clients = {}

function M.start(bufnr, opts)
  opts = opts or {}
  local root = opts.root_dir or vim.fn.getcwd()
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    id = vim.lsp.start_client({
      name = 'rfpp',
      cmd = opts.cmd or { 'rfpp', '--language-server' },
      root_dir = root,
      init_options = opts.init_options,
      on_attach = opts.on_attach,
      capabilities = opts.capabilities,
    })
    clients[root] = id
  end
  if id ~= nil then
    vim.lsp.buf_attach_client(bufnr, id)
  end
  return id
end

function M.setup(opts)
  opts = opts or {}
  local group = vim.api.nvim_create_augroup('rfpp', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = '*.rf',
    command = 'setfiletype rf',
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'rf',
    callback = function(args)
      M.start(args.buf, opts)
    end,
  })
end

return M
