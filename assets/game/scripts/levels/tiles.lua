-- The tile-rotate chain: nine square tiles ("PCK-tile_<n>") start turned;
-- each click turns one a quarter turn (Control turns it back). In easy mode
-- a tile that stands right locks and sparkles.
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    GridRotateChain { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                      levelName = "tiles", ACT1NextLev = "scripts/outro.lua",
                      music = "audio/music/chapter3.ogg", placedSFX = "audio/sfx/click.ogg",
                      easy = 1, neighbour = 0, angle = 90, steps = 15 },
  },
  Title("title", 212, 50, 600, GetString("tilesTitle"), kCream),
  ShadowLabel("instructions", 112, 104, 800, 30, GetString("tilesHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
