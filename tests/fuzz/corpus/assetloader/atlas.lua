list = { function() SetFlags('gfx/', 'group=1') AddTree('gfx/menu/sub/') end,
  AsAtlas { name = 'menu', 'gfx/menu/*', AsAtlas { 'gfx/other.png' } } }
