-- Match-three: 8 x 8 pieces; four equal pieces in a line vanish. The board
-- keeps no score and never ends by itself: the way on is the delayed
-- button, usable after a while of play, which completes the level.
-- The origin is the centre of the top-left cell (tools/mkcontent/minigameart.h).
MakeDialog {
  -- The game sits in its board's image window, as every level's game does:
  -- the level's play timer, which the delayed button counts on, and the
  -- opening fade go to the level's own screen.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768, image = "find/matchthree/board.png",
    MatchThree { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                 levelName = "matchthree", ACT1NextLev = "scripts/levels/parlour.lua",
                 music = "audio/music/chapter1.ogg",
                 gridXSize = 8, gridYSize = 8, xOrigin = 288, yOrigin = 168,
                 piece1 = "find/matchthree/piece1.png", piece2 = "find/matchthree/piece2.png",
                 piece3 = "find/matchthree/piece3.png", piece4 = "find/matchthree/piece4.png",
                 piece5 = "find/matchthree/piece5.png" },
  },
  -- The plaque fills the top 50 pixels of the button's window, the bar the
  -- strip below it: the button draws only inside its own rectangle, and its
  -- mask keeps the strip from taking clicks. Until the wait is over a veil
  -- dims the plaque and its label.
  DelayedButton {
    name = "continue", x = 427, y = 668, w = 170, h = 70, sound = kClickSound, rolloversound = kRolloverSound,
    graphics = { "images/ui/smallbutton.png", "images/ui/smallbutton_pressed.png",
                 "images/ui/smallbutton_over.png" },
    mask = "find/matchthree/onmask.png", waitImage = "find/matchthree/wait.png",
    -- The bar's centre, in the button's own frame: 8 pixels below the plaque.
    anim = "find/matchthree/progress.png", animX = 85, animY = 62,
    command = function() levelComplete() end,
    Text { name = "continueLabel", x = 0, y = 0, w = 170, h = 50, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 22, kCream }, label = "#" .. GetString("matchthreeOn") },
  },
  Title("title", 212, 50, 600, GetString("matchthreeTitle"), kCream),
  ShadowLabel("instructions", 112, 104, 800, 30, GetString("matchthreeHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
