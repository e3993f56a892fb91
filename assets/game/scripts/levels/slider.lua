-- Sliding squares: the picture of the scene's "tiles" layer, cut 3 x 3 with
-- the last square left out and scrambled; the player slides it back.
-- The origin is the picture's centre (tools/mkcontent/minigameart.h).
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    SliderASquare { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                    levelName = "slider", ACT1NextLev = "scripts/levels/matchthree.lua",
                    music = "audio/music/chapter1.ogg",
                    gridXSize = 3, gridYSize = 3, xOrigin = 512, yOrigin = 384,
                    placedSFX = "audio/sfx/click.ogg" },
  },
  Title("title", 212, 50, 600, GetString("sliderTitle"), kCream),
  ShadowLabel("instructions", 112, 104, 800, 30, GetString("sliderHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
