local long = string.rep('o', 60000)
list = { function() for i = 1, 40 do SetFlags(string.sub('gfx/menu/sub/', 1, i % 13 + 1), long) end end, 'gfx/menu/*', 'gfx/other.png' }
