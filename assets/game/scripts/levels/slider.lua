-- Sliding squares: the picture of the scene's "tiles" layer, cut 3 x 3 with
-- the last square left out and scrambled; the player slides it back.
-- The origin is the picture's centre (tools/mkcontent/minigameart.h).
MakeDialog {
  SliderASquare { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                  levelName = "slider", ACT1NextLev = "scripts/levels/matchthree.lua",
                  music = "audio/music/chapter1.ogg",
                  gridXSize = 3, gridYSize = 3, xOrigin = 512, yOrigin = 384,
                  placedSFX = "audio/sfx/click.ogg" },
  Title("title", 212, 50, 600, GetString("sliderTitle"), kCream),
  ShadowLabel("instructions", 112, 700, 800, 40, GetString("sliderHelp"), 22, kCream, kHAlignCenter),
}
