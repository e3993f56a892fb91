-- Find the pairs: twelve cards face down ("PCK-img_<kind>_a" and "_b" over
-- plain card backs); two cards of one kind stay turned up.
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    PairsWindow { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                  levelName = "pairs", ACT1NextLev = "scripts/levels/jigsaw.lua",
                  music = "audio/music/chapter3.ogg", placedSFX = "audio/sfx/correct.ogg" },
  },
  Title("title", 212, 50, 600, GetString("pairsTitle"), kCream),
  -- Above the board's frame, which starts at 93: on its pale parchment the
  -- cream words could not be read.
  ShadowLabel("instructions", 112, 60, 800, 30, GetString("pairsHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
