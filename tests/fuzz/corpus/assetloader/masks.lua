list = { 'gfx/menu/*', '-gfx/menu/anim/*', 'sfx/click.ogg' }
