-- The jigsaw: nine pieces ("PCK-piece_<row>_<column>") lie scattered over
-- the tray on the right; each snaps into the frame on the left within 40
-- pixels of its place. The stack keys give the tray's piece centres
-- (tools/mkcontent/minigameart.h).
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    Jigsaw { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
             levelName = "jigsaw", ACT1NextLev = "scripts/levels/attic.lua",
             music = "audio/music/chapter3.ogg", placedSFX = "audio/sfx/fit.ogg",
             stackOriginX = 691, stackOriginY = 273, xRange = 174, yRange = 288, rotatable = 0 },
  },
  -- The solved picture's middle, where the reward's burst plays
  -- (fx/welldone/congratsDialogue.lua): a label that is never seen, off the
  -- screen and in clear ink.
  Text { name = "rewardCentre", x = -200, y = 0, w = 100, h = 20, font = { kBodyFont, 12, { 0, 0, 0, 0 } },
         label = "#285,385" },
  Title("title", 212, 50, 600, GetString("jigsawTitle"), kCream),
  ShadowLabel("instructions", 112, 104, 800, 30, GetString("jigsawHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
